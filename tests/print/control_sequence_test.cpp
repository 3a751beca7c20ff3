// The display and stored forms of the printer control sequences.
#include "reports/printer_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ControlSequences, DisplayFormAndBack) {
    struct Case {
        std::string stored;
        std::string display;
    };
    const std::vector<Case> cases = {
        {"\033E", "\\27 E"},
        {"\033F", "\\27 F"},
        {"\033\017", "\\27 \\15 "},
        {"\033P\022", "\\27 P \\18 "},
        {"\033&l8C\033(s10H", "\\27 &l8C \\27 (s10H"},
        {"\033&l+6C\033(s16.67H", "\\27 &l+6C \\27 (s16.67H"},
        {"\033(s3B", "\\27 (s3B"},
        {"", ""},
        {"AB", "AB"},
        {"\x84\xe1", "\x84\xe1"}, // bytes above 127 stand for themselves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(ControlDisplay(c.stored), c.display);
        EXPECT_EQ(ControlStored(c.display), c.stored);
    }
}

TEST(ControlSequences, StoredFormOfTypedPieces) {
    struct Case {
        std::string display;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"\\65", " 65"}, // a backslash before a value of 32 or more: blank and digits
        {"\\0", " 0"},   // 0 is no control byte
        {"\\32", " 32"},
        {"\\31", "\x1f"},
        {"27", "\x1b"},       // without a backslash the number counts as well
        {"\\27  E", "\033E"}, // several blanks separate like one
        {"  \\27 E  ", "\033E"},
        {"\\27E", " 27E"}, // no blank: no number
        {"\\", " "},
        {"\\1234", " 1234"},
        {"a\\27", "a\\27"}, // only a leading backslash counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        EXPECT_EQ(ControlStored(c.display), c.stored);
    }
}

TEST(ControlSequences, OnlySequencesTheSettingsFileKeepsAreStorable) {
    EXPECT_TRUE(ControlStorable("\033&l8C\033(s10H"));
    EXPECT_TRUE(ControlStorable(""));
    EXPECT_TRUE(ControlStorable("\x01\x1f\x84"));
    for (const char* s : {" 65", "\t", "\n", "\x0b", "\x0c", "\r", "\x1a", "\033="})
        EXPECT_FALSE(ControlStorable(s)) << static_cast<int>(s[0]);
}

} // namespace
