// The report model's lines: each value stays where its line says while the report's text grows
// and moves, and every form lays its line out as the sinks show it.
#include "reports/report_model.h"

#include <gtest/gtest.h>

#include <string>

TEST(ReportModel, ValuesStayTheirLinesWhileTheTextGrows) {
    Report r;
    std::string expected_last;
    for (int i = 0; i < 20000; ++i) {
        const std::string value = "Wert " + std::to_string(i) + std::string(i % 40, 'x');
        if (i % 3 == 0) {
            ReportAdd(r, LineForm::labelled, ReportBlock::plot, "Name:", value);
        } else {
            // A value formatted in place, straight into the text.
            const std::size_t at = r.text.size();
            // The start offset has to be read before this append; the line's value is then what
            // lies from there to the end of the text.
            r.text += value;
            ReportAddFrom(r, LineForm::labelled, ReportBlock::plot, "Name:", at);
        }
        expected_last = value;
    }
    // A null label is allowed and is read back as an empty string, not as a null pointer.
    ReportAdd(r, LineForm::empty, ReportBlock::plot, nullptr);
    ASSERT_EQ(r.lines.size(), 20001u);
    for (int i = 0; i < 20000; ++i) {
        const std::string value = "Wert " + std::to_string(i) + std::string(i % 40, 'x');
        ASSERT_EQ(ReportValue(r, r.lines[static_cast<std::size_t>(i)]), value) << i;
    }
    EXPECT_EQ(ReportLineText(r, r.lines[19999]), "Name:               " + expected_last);
    EXPECT_STREQ(r.lines.back().label, "");
    EXPECT_EQ(ReportLineText(r, r.lines.back()), "");
}

// Labels are padded to 20 columns, the indent of two included. A longer label, here 29 characters,
// is followed by one space instead.
TEST(ReportModel, EveryFormLaysOutItsLine) {
    Report r;
    ReportAdd(r, LineForm::caption, ReportBlock::head, "Kultur:", " Apfel");
    ReportAdd(r, LineForm::labelled, ReportBlock::plot, "Name:", "Nord");
    ReportAdd(r, LineForm::labelled, ReportBlock::plot, "Eine sehr lange Beschriftung:", "1");
    ReportAdd(r, LineForm::indented, ReportBlock::fertiliser, "N:", "12.0");
    ReportAdd(r, LineForm::flag, ReportBlock::crop, "Container");
    ReportAdd(r, LineForm::separator, ReportBlock::head, "");
    const std::vector<std::string> text = ReportText(r);
    ASSERT_EQ(text.size(), 6u);
    EXPECT_EQ(text[0], "Kultur: Apfel");
    EXPECT_EQ(text[1], "Name:               Nord");
    EXPECT_EQ(text[2], "Eine sehr lange Beschriftung: 1");
    EXPECT_EQ(text[3], "  N:                12.0");
    EXPECT_EQ(text[4], std::string(20, ' ') + "Container");
    EXPECT_EQ(text[5], std::string(kReportSeparatorWidth, static_cast<char>(kReportSeparatorChar)));
}
