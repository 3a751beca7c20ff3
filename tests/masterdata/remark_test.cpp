// Remark texts split into the editor's lines and joined back, and the name kept at opening.
#include "masterdata/masterdata.h"

#include <gtest/gtest.h>

// Checks that RemarkSplit turns a stored remark into editor lines of at most 73 characters, that
// RemarkJoin ends each line with a carriage return, and that NameAtOpening strips the end of a
// name. A text of short, properly ended lines survives splitting and joining unchanged.
TEST(RemarkText, SplitsAtCarriageReturnsAndAfter73Characters) {
    const std::string eighty(80, 'x');
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // A final carriage return ends its line and opens no empty one, while leading ones do give
    // empty lines. 80 characters become 73 and 7, but exactly 73 stay one line.
    const Case cases[] = {
        {"", {}},
        {"eins\rzwei\rdrei\r", {"eins", "zwei", "drei"}},
        {"ohne Ende", {"ohne Ende"}},
        {"\r\rdrei\r", {"", "", "drei"}},
        {eighty + "\r", {std::string(73, 'x'), std::string(7, 'x')}},
        {std::string(73, 'y') + "\r", {std::string(73, 'y')}},
        {"Zeile\nmit Zeilenvorschub\r", {"Zeile", "mit Zeilenvorschub"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemarkSplit(c.text), c.lines) << c.text;
}

TEST(RemarkText, TakesEveryLineOfALongRemark) {
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "z" + std::to_string(i) + "\r";
    const std::vector<std::string> lines = RemarkSplit(text);
    ASSERT_EQ(lines.size(), 60u);
    EXPECT_EQ(lines.back(), "z59");
    EXPECT_EQ(RemarkJoin(lines), text);
    // 50 lines of 80 characters wrap into 100 editor lines, all of them kept.
    std::string wide;
    for (int i = 0; i < 50; ++i)
        wide += std::string(80, static_cast<char>('a' + i % 26)) + "\r";
    const std::vector<std::string> wrapped = RemarkSplit(wide);
    ASSERT_EQ(wrapped.size(), 100u);
    // The last line has i = 49, and 49 % 26 = 23 is the letter x; its 80 characters leave 7 for
    // the second part.
    EXPECT_EQ(wrapped[99], std::string(7, 'x'));
}

TEST(RemarkText, JoinEndsEveryLineWithACarriageReturn) {
    EXPECT_EQ(RemarkJoin({"eins", "zwei", "drei"}), "eins\rzwei\rdrei\r");
    EXPECT_EQ(RemarkJoin({"", "zwei"}), "\rzwei\r");
    EXPECT_EQ(RemarkJoin({""}), ""); // the editor's one empty line is no remark
    EXPECT_EQ(RemarkJoin({}), "");
    const std::string stored = "eins\rzwei\rdrei\r";
    EXPECT_EQ(RemarkJoin(RemarkSplit(stored)), stored);
}

TEST(NameAtOpening, DropsTrailingBlanksAndZeroBytes) {
    EXPECT_EQ(NameAtOpening("Acker   "), "Acker");
    // The length 9 is needed because the literal would otherwise end at its first zero byte.
    EXPECT_EQ(NameAtOpening(std::string("Acker \0 \0", 9)), "Acker");
    EXPECT_EQ(NameAtOpening("  Acker"), "  Acker");
    EXPECT_EQ(NameAtOpening("Alter Acker"), "Alter Acker");
    EXPECT_EQ(NameAtOpening("   "), "");
}
