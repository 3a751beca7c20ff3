// Layout of the report lines. A label longer than its field is written without padding, so the
// value then follows its single blank.
#include "reports/report_model.h"

#include <cstring>
#include <stdexcept>

namespace {

void AppendPadded(std::string& out, const char* label, std::size_t width) {
    const std::size_t n = std::strlen(label);
    out.append(label, n);
    // A label of 5 characters in a field of 19 gets 14 blanks. The test also keeps the unsigned
    // subtraction from wrapping to a huge count when the label is longer than the field.
    if (n < width) out.append(width - n, ' ');
}

} // namespace

void ReportTextTooLong() {
    throw std::length_error("report text");
}

// The value is a view into report.text, so the line must belong to this report: its offsets mean
// nothing in another one.
std::string ReportLineText(const Report& report, const ReportLine& line) {
    const std::string_view value = ReportValue(report, line);
    std::string out;
    switch (line.form) {
    case LineForm::empty:
        break;
    case LineForm::caption:
        out = line.label;
        out += value;
        break;
    case LineForm::labelled:
        out.reserve(kReportLabelWidth + 1 + value.size());
        AppendPadded(out, line.label, kReportLabelWidth);
        out += ' ';
        out += value;
        break;
    case LineForm::indented:
        // Two blanks, 17 for the label and one blank make 20, so the value starts in column 21
        // like that of a labelled line.
        out = "  ";
        AppendPadded(out, line.label, kReportIndentWidth);
        out += ' ';
        out += value;
        break;
    case LineForm::flag:
        // Only the label is written here; a value would not show.
        out.assign(kReportLabelWidth + 1, ' ');
        out += line.label;
        break;
    case LineForm::separator:
        out.assign(kReportSeparatorWidth, static_cast<char>(kReportSeparatorChar));
        break;
    }
    return out;
}

std::vector<std::string> ReportText(const Report& report) {
    std::vector<std::string> out;
    out.reserve(report.lines.size());
    for (const ReportLine& l : report.lines)
        out.push_back(ReportLineText(report, l));
    return out;
}
