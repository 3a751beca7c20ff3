// The help engine on small help files: index, rendering with styles and hidden targets, links,
// the history over several files, the "$VAR:file" form and damaged files.
#include "help/engine.h"

#include "help_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Distinct attribute bytes per style, so a cell tells its style.
constexpr uint16_t kNormal = 0x1000, kA = 0x2000, kB = 0x3000, kC = 0x4000;

// Gives each test an empty temporary directory and one handle h, and checks the engine through its
// return codes and rendered cells. A test writes its topics with Open, which makes the first of
// them current, moves with GoTo or HelpBack, and calls HelpLoadLines before it renders lines or
// looks for links. Title, line count and width are available without loading. Jumps build up a
// history in the handle, and the help files stay open as long as a topic in that history needs
// them.
class HelpEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, which
        // afterwards holds the real directory name.
        std::string tmpl = (fs::temp_directory_path() / "gartling-help-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        AttrPair attrs[4];
        const uint16_t cells[4] = {kNormal, kA, kB, kC};
        // The first value of each pair differs by style and is what Render recognises; the second
        // is the same for all four.
        for (int i = 0; i < 4; ++i)
            attrs[i] = AttrPair{{cells[i], 0x0700}};
        HelpSetAttributes(attrs, 1);
    }
    void TearDown() override {
        // Tests whose last open failed leave h null, and HelpClose reports an error for a null
        // handle.
        if (h) HelpClose(&h);
        fs::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    void Open(const std::vector<TopicText>& topics, int width = 60) {
        WriteBytes(Path("main.hlp"), HelpFileBytes(width, topics));
        // A failure here ends just this function, not the calling test.
        ASSERT_EQ(HelpOpen(&h, Path("main.hlp"), nullptr), 0);
    }
    int GoTo(const std::string& file, const std::string& topic) {
        HelpLink l;
        // An empty file name means that the files already open are searched for the topic.
        l.file = file;
        l.topic = topic;
        return HelpGoTo(h, l);
    }
    std::string Title() {
        std::string t;
        EXPECT_EQ(HelpTitle(h, &t), 0);
        return t;
    }
    // The characters of a rendered line (trailing blanks cut) and one style letter per cell.
    void Render(int line, std::string* chars, std::string* styles, int n = 40) {
        std::vector<uint16_t> cells(static_cast<size_t>(n));
        ASSERT_EQ(HelpRenderLine(h, line, cells.data(), n), 0);
        chars->clear();
        styles->clear();
        for (uint16_t c : cells) {
            chars->push_back(static_cast<char>(c & 0xFF));
            const uint16_t a = c & 0xFF00;
            // An attribute that is none of the four becomes '?', which no expected string
            // contains, so a wrong style makes the comparison fail.
            styles->push_back(a == kNormal ? '.' : a == kA ? 'A' : a == kB ? 'B' : a == kC ? 'C' : '?');
        }
        // Cuts blanks of normal style only, so a styled blank at the end stays visible to the
        // test. Both strings shrink together and keep one letter per character.
        while (!chars->empty() && chars->back() == ' ' && styles->back() == '.') {
            chars->pop_back();
            styles->pop_back();
        }
    }

    fs::path dir;
    HelpHandle* h = nullptr;
};

TEST_F(HelpEngine, OpenMakesTheFirstTopicCurrentAndFindsTopicsByExactName) {
    Open({NumberedTopic("erstes", "Erstes Thema", 3), NumberedTopic("zweites", "Zweites", 5)});
    EXPECT_EQ(Title(), "Erstes Thema");
    int n = 0, w = 0;
    EXPECT_EQ(HelpLineCount(h, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(HelpLineWidth(h, &w), 0);
    EXPECT_EQ(w, 60);
    // "Zweites" is the topic's title; its name differs in the case of the first letter.
    EXPECT_NE(GoTo("", "Zweites"), 0); // names are compared exactly
    // A failed jump must not add to the history.
    EXPECT_EQ(HelpHistorySize(h), 1);
    ASSERT_EQ(GoTo("", "zweites"), 0);
    ASSERT_EQ(HelpLoadLines(h), 0);
    EXPECT_EQ(Title(), "Zweites");
    std::string chars, styles;
    Render(4, &chars, &styles);
    EXPECT_EQ(chars, "Zeile 5");
    // The topic has 5 lines, numbered from 0, so 5 is the first invalid one.
    EXPECT_NE(HelpRenderLine(h, 5, nullptr, 0), 0);
    EXPECT_EQ(HelpBack(h), 0);
    EXPECT_NE(HelpBack(h), 0) << "the bottom topic stays";
}

TEST_F(HelpEngine, RenderingShowsStylesAndHidesControlBytesAndTargets) {
    // Literals are split after some escapes because a hex escape swallows every hex digit that
    // follows: "\x03cd" would be a single character. In the second case 4 starts style B, 5
    // changes straight to C without ending B, and 12 returns to normal. The tab case puts z in
    // column 8. In the last case a target that is never closed hides the rest of the line, and
    // Render cuts the blank after "offen".
    struct Case {
        std::string line, chars, styles;
    } cases[] = {
        {"ab\x03" "cd\x03" "ef", "abcdef", "..AA.."},
        {"\x04rot\x05" "blau\x0c" "x", "rotblaux", "BBBCCCC."},
        {"sieh \x06\x05Inhalt\x05\x07h.contents\x07!", "sieh Inhalt!", ".....CCCCCC."},
        {"a\x07" "datei.hlp!Thema\x07" "bc", "abc", "..."},
        {"x\tz", "x       z", "........."},
        {"offen \x07ohne Ende", "offen", "....."},
    };
    std::vector<std::string> lines;
    // All cases become lines of one topic, so the index of a case is also its line number.
    for (const Case& c : cases)
        lines.push_back(c.line);
    Open({TopicText{"t", "T", lines}});
    ASSERT_EQ(HelpLoadLines(h), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::string chars, styles;
        Render(static_cast<int>(i), &chars, &styles);
        EXPECT_EQ(chars, cases[i].chars) << "line " << i;
        EXPECT_EQ(styles, cases[i].styles) << "line " << i;
    }
    // A line is cut at the line width, whatever the buffer.
    lines = {std::string(80, 'x')};
    // Frees the old handle first, since Open overwrites both h and main.hlp.
    HelpClose(&h);
    Open({TopicText{"t", "T", lines}}, 20);
    ASSERT_EQ(HelpLoadLines(h), 0);
    std::string chars, styles;
    Render(0, &chars, &styles, 30);
    EXPECT_EQ(chars, std::string(20, 'x'));
}

TEST_F(HelpEngine, FindsLinksByColumnForwardsAndBackwards) {
    // Line 0: "siehe Inhalt" (last word) and "Hilfe über Hilfe" (marked with 6).
    // Line 1: no link. Line 2: "zwei" pointing into another file.
    Open({TopicText{"t", "T",
                    {"siehe Inhalt\x07h.contents\x07 und \x06Hilfe zu Hilfe\x07HilfeHilfe\x07.",
                     "kein Verweis",
                     "Datei \x06zwei\x07zwei.hlp!Z1\x07"}}});
    ASSERT_EQ(HelpLoadLines(h), 0);
    struct Case {
        int line, col, dir;
        int found_line, first, last;
        std::string file, topic;
    } cases[] = {
        {0, 8, 0, 0, 6, 11, "", "h.contents"},
        {0, 5, 0, -1, 0, 0, "", ""}, // the blank before the link
        {0, 20, 0, 0, 17, 30, "", "HilfeHilfe"},
        {0, 0, 1, 0, 6, 11, "", "h.contents"},
        {0, 6, 1, 0, 17, 30, "", "HilfeHilfe"},
        {0, 17, 1, 2, 6, 9, "zwei.hlp", "Z1"},
        {2, 6, -1, 0, 17, 30, "", "HilfeHilfe"},
        {0, 17, -1, 0, 6, 11, "", "h.contents"},
        {0, 6, -1, -1, 0, 0, "", ""},
        {2, 6, 1, -1, 0, 0, "", ""},
    };
    for (const Case& c : cases) {
        HelpLink l;
        // Finding nothing is no error: the call still returns 0 and reports line -1.
        ASSERT_EQ(HelpFindLink(h, c.line, c.col, c.dir, &l), 0);
        SCOPED_TRACE("line " + std::to_string(c.line) + " col " + std::to_string(c.col) +
                     " dir " + std::to_string(c.dir));
        EXPECT_EQ(l.line, c.found_line);
        if (c.found_line < 0) continue;
        EXPECT_EQ(l.first, c.first);
        EXPECT_EQ(l.last, c.last);
        EXPECT_EQ(l.file, c.file);
        EXPECT_EQ(l.topic, c.topic);
    }
}

TEST_F(HelpEngine, ASecondHelpFileIsOpenedForItsTopicAndReleasedWhenLeft) {
    WriteBytes(Path("zwei.hlp"), HelpFileBytes(50, {NumberedTopic("Z0", "Null", 1),
                                                    NumberedTopic("Z1", "Zweite Datei", 2)}));
    Open({NumberedTopic("h.contents", "Inhalt", 2)});
    EXPECT_NE(GoTo(Path("zwei.hlp"), "fehlt"), 0);
    EXPECT_EQ(HelpOpenFiles(h), 1) << "a file without the topic is not kept";
    ASSERT_EQ(GoTo(Path("zwei.hlp"), "Z1"), 0);
    ASSERT_EQ(HelpLoadLines(h), 0);
    EXPECT_EQ(Title(), "Zweite Datei");
    EXPECT_EQ(HelpOpenFiles(h), 2);
    int w = 0;
    HelpLineWidth(h, &w);
    EXPECT_EQ(w, 50);
    // Without a file name every open file is searched, in the order they were opened.
    ASSERT_EQ(GoTo("", "Z0"), 0);
    EXPECT_EQ(HelpOpenFiles(h), 2);
    EXPECT_EQ(HelpBack(h), 0);
    // Z1 is current again and needs the second file; the next step back leaves no topic from it,
    // and it is closed.
    EXPECT_EQ(HelpOpenFiles(h), 2);
    EXPECT_EQ(HelpBack(h), 0);
    EXPECT_EQ(HelpOpenFiles(h), 1);
    EXPECT_EQ(Title(), "Inhalt");
}

TEST_F(HelpEngine, APlainTextFileIsOneTopicOfItsLines) {
    // Mixes both line endings and ends without one; the unfinished last line still counts, which
    // makes three.
    WriteBytes(Path("liesmich.txt"), "erste Zeile\r\nzweite Zeile\n" + std::string(300, 'y'));
    Open({NumberedTopic("h.contents", "Inhalt", 1)});
    ASSERT_EQ(GoTo(Path("liesmich.txt"), ""), 0);
    ASSERT_EQ(HelpLoadLines(h), 0);
    int n = 0, w = 0;
    HelpLineCount(h, &n);
    HelpLineWidth(h, &w);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(w, kHelpPlainWidth);
    EXPECT_EQ(Title(), Path("liesmich.txt"));
    std::string chars, styles;
    Render(0, &chars, &styles);
    EXPECT_EQ(chars, "erste Zeile");
    std::vector<uint16_t> cells(300);
    ASSERT_EQ(HelpRenderLine(h, 2, cells.data(), 300), 0);
    // Index 254 holds the 255th and last character kept of the 300.
    EXPECT_EQ(cells[254] & 0xFF, 'y');
    EXPECT_EQ(cells[255] & 0xFF, ' ') << "lines are kept up to 255 characters";
}

TEST_F(HelpEngine, TheVariableFormTriesTheNameThenEveryListedDirectory) {
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    // Lies in the second directory only, so the search has to go on after missing it in the first.
    WriteBytes((dir / "b" / "extra.hlp").string(),
               HelpFileBytes(40, {NumberedTopic("X", "Extra", 1)}));
    Open({NumberedTopic("h.contents", "Inhalt", 1)});
    const std::string list = (dir / "a").string() + ";" + (dir / "b").string();
    setenv("GARTLING_TEST_HELP", list.c_str(), 1);
    // Keeps a variable set in the caller's environment from spoiling the case that needs it unset.
    unsetenv("GARTLING_TEST_UNSET");
    EXPECT_EQ(GoTo("$GARTLING_TEST_HELP:extra.hlp", "X"), 0);
    EXPECT_EQ(Title(), "Extra");
    struct Case {
        const char* file;
    } refused[] = {
        {"$GARTLING_TEST_HELP"},             // no ':'
        {"$GARTLING_TEST_UNSET:extra.hlp"},  // variable not set
        {"$GARTLING_TEST_HELP:fehlt.hlp"},   // in none of the directories
    };
    for (const Case& c : refused)
        EXPECT_NE(GoTo(c.file, "X"), 0) << c.file;
    // 260 characters in all, 20 for the variable part and 240 for the name.
    const std::string longname = "$GARTLING_TEST_HELP:" + std::string(240, 'n');
    EXPECT_NE(GoTo(longname, "X"), 0);
    // The contents and "X"; none of the refused jumps was added.
    EXPECT_EQ(HelpHistorySize(h), 2);
    // The environment belongs to the whole process and would otherwise reach later tests.
    unsetenv("GARTLING_TEST_HELP");
}

TEST_F(HelpEngine, DamagedFilesMakeOnlyTheOperationFail) {
    const std::string good = HelpFileBytes(60, {NumberedTopic("a", "A", 2)});
    // Each number in the written index takes 11 bytes, so substr(11) removes exactly the width
    // line. The header is 22 bytes and "a", "A" with their line ends 4 more, so 30 bytes stop
    // inside the first topic's offset.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"width not a number", "breit\n" + good.substr(11)},
        {"width 0", "0\n1\na\nA\n0\n0\n0\n"},
        {"no topics", "60\n0\n"},
        {"more topics than the file could hold", "60\n999999\na\nA\n"},
        {"index cut short", good.substr(0, 30)},
        {"offset past the end", "60\n1\na\nA\n99999\n0\n1\n"},
        {"negative line count", "60\n1\na\nA\n0\n0\n-1\n"},
        {"binary", std::string("\x00\xff\x07\x03", 4)},
    };
    for (const Case& c : cases) {
        WriteBytes(Path("kaputt.hlp"), c.bytes);
        HelpHandle* bad = nullptr;
        EXPECT_NE(HelpOpen(&bad, Path("kaputt.hlp"), nullptr), 0) << c.what;
        EXPECT_EQ(bad, nullptr);
    }
    EXPECT_NE(HelpOpen(&h, Path("fehlt.hlp"), nullptr), 0);
    // Lines promised by the index but missing: only loading fails.
    WriteBytes(Path("kurz.hlp"), good.substr(0, good.size() - 10));
    ASSERT_EQ(HelpOpen(&h, Path("kurz.hlp"), nullptr), 0);
    EXPECT_NE(HelpLoadLines(h), 0);
    // A handle that is none is refused by every operation.
    HelpHandle* none = nullptr;
    int n = 0;
    EXPECT_EQ(HelpLineCount(none, &n), -1);
    EXPECT_EQ(HelpBack(none), -1);
    EXPECT_EQ(HelpClose(&none), -1);
}

TEST_F(HelpEngine, ForgettingTheOldestKeepsTheBottomAndTheCurrentTopic) {
    Open({NumberedTopic("h.contents", "Inhalt", 1), NumberedTopic("a", "A", 1),
          NumberedTopic("b", "B", 1)});
    // With a single topic there is nothing between bottom and current to forget.
    EXPECT_NE(HelpForgetOldest(h), 0);
    ASSERT_EQ(GoTo("", "a"), 0);
    ASSERT_EQ(GoTo("", "b"), 0);
    // The history h.contents, a, b loses a, so one step back from b reaches the contents.
    ASSERT_EQ(HelpForgetOldest(h), 0);
    EXPECT_EQ(HelpHistorySize(h), 2);
    EXPECT_EQ(Title(), "B");
    ASSERT_EQ(HelpBack(h), 0);
    EXPECT_EQ(Title(), "Inhalt");
}

} // namespace
