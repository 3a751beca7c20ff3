// Layout of the report lines. A label longer than its field is written without padding, so the
// value then follows its single blank.
#include "reports/report_model.h"

namespace {

std::string Padded(const char* label, int width) {
    std::string out = label;
    if (static_cast<int>(out.size()) < width) out.append(width - out.size(), ' ');
    return out;
}

} // namespace

std::string ReportLineText(const ReportLine& line) {
    switch (line.form) {
    case LineForm::empty:
        return "";
    case LineForm::caption:
        return line.label + line.value;
    case LineForm::labelled:
        return Padded(line.label, kReportLabelWidth) + " " + line.value;
    case LineForm::indented:
        return "  " + Padded(line.label, kReportIndentWidth) + " " + line.value;
    case LineForm::flag:
        return std::string(kReportLabelWidth + 1, ' ') + line.label;
    case LineForm::separator:
        return std::string(kReportSeparatorWidth, static_cast<char>(kReportSeparatorChar));
    }
    return "";
}

std::vector<std::string> ReportText(const Report& report) {
    std::vector<std::string> out;
    out.reserve(report.lines.size());
    for (const ReportLine& l : report.lines)
        out.push_back(ReportLineText(l));
    return out;
}
