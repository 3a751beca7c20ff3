// The report model: what the report engine builds and every sink writes (the report window, the
// printer, a text file). A report is its title and a list of typed lines; each line keeps its
// form, the block it belongs to, its label and its value already formatted, so that a sink can
// lay the line out as it likes and ReportLineText gives the text the report window shows.
//
// Texts are code page 850. A line never holds a line break. Labels are texts of the resource
// tables (or literals) in static storage, so a line carries only its value as its own text; the
// values of all lines lie one after the other in the report's text, each line knowing where its
// value begins and how long it is (offsets, so they stay valid while the text grows).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// How a line is laid out.
enum class LineForm : std::uint8_t {
    empty,     // closes every block
    caption,   // a text alone (title, caption, summary line)
    labelled,  // label padded to 19, one blank, the value (value from column 21)
    indented,  // two blanks, label padded to 17, one blank, the value
    flag,      // 20 blanks, a text (the label of a radio button or check box)
    separator, // 79 horizontal box-drawing characters
};

// The block a line belongs to, for sinks that treat blocks apart (and for tests).
enum class ReportBlock : std::uint8_t {
    title,
    selection,
    head, // separator, date line, "Kultur:" and "Gartling:" captions of a measure
    plot,
    crop,
    group,
    fertiliser,
    agent,
    soil_analysis,
    grafting,
    clearing,
    harvest,
    other_work,
    planting,
    remark,
    totals,
};

struct ReportLine {
    const char* label = ""; // never null; caption lines show label and value one after the other
    std::uint32_t value_at = 0;   // the value: value_size bytes of Report::text from value_at
    std::uint32_t value_size = 0;
    LineForm form = LineForm::empty;
    ReportBlock block = ReportBlock::title;
};

struct Report {
    int type = 0;      // the evaluation type it was built for
    std::string title; // the type's title message, e.g. " Düngung "
    std::vector<ReportLine> lines;
    std::string text; // the values of the lines
};

// Appends a line whose value is what was appended to report.text since `value_at` (a value
// formatted in place). Throws std::bad_alloc when memory runs out, and std::length_error when
// the text passes 4 GiB.
[[noreturn, gnu::cold]] void ReportTextTooLong();
inline void ReportAddFrom(Report& report, LineForm form, ReportBlock block, const char* label,
                          std::size_t value_at) {
    if (report.text.size() > UINT32_MAX || value_at > report.text.size()) [[unlikely]]
        ReportTextTooLong();
    report.lines.push_back(ReportLine{label ? label : "", static_cast<std::uint32_t>(value_at),
                                      static_cast<std::uint32_t>(report.text.size() - value_at),
                                      form, block});
}
// Appends a line with its value (copied into the report's text).
inline void ReportAdd(Report& report, LineForm form, ReportBlock block, const char* label,
                      std::string_view value = {}) {
    const std::size_t at = report.text.size();
    report.text.append(value);
    ReportAddFrom(report, form, block, label, at);
}
inline std::string_view ReportValue(const Report& report, const ReportLine& line) {
    return std::string_view(report.text).substr(line.value_at, line.value_size);
}

inline constexpr int kReportLabelWidth = 19;
inline constexpr int kReportIndentWidth = 17;
inline constexpr int kReportSeparatorWidth = 79;
inline constexpr unsigned char kReportSeparatorChar = 196; // "─" in code page 850

// The text of one line of the report as the report window and the text sinks show it.
std::string ReportLineText(const Report& report, const ReportLine& line);
// Every line's text, in order: what the print sink takes.
std::vector<std::string> ReportText(const Report& report);
