// The report model: what the report engine builds and every sink writes (the report window, the
// printer, a text file). A report is its title and a list of typed lines; each line keeps its
// form, the block it belongs to, its label and its value already formatted, so that a sink can
// lay the line out as it likes and ReportLineText gives the text the report window shows.
//
// Texts are code page 850. A line never holds a line break. Labels are texts of the resource
// tables (or literals) in static storage, so a line carries only its value as its own text.
#pragma once

#include <cstdint>
#include <string>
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
    LineForm form = LineForm::empty;
    ReportBlock block = ReportBlock::title;
    const char* label = ""; // never null; caption lines show label and value one after the other
    std::string value;
};

struct Report {
    int type = 0;      // the evaluation type it was built for
    std::string title; // the type's title message, e.g. " Düngung "
    std::vector<ReportLine> lines;
};

inline constexpr int kReportLabelWidth = 19;
inline constexpr int kReportIndentWidth = 17;
inline constexpr int kReportSeparatorWidth = 79;
inline constexpr unsigned char kReportSeparatorChar = 196; // "─" in code page 850

// The text of one line as the report window and the text sinks show it.
std::string ReportLineText(const ReportLine& line);
// Every line's text, in order: what the print sink takes.
std::vector<std::string> ReportText(const Report& report);
