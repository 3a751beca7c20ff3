// The print of a report into the print file, in both output forms: pages, page headers, form
// feeds, page ranges, copies, the prologue, escaping, appending, and the PostScript rendered by
// ghostscript.
#include "print_util.h"
#include "records/message_recorder.h"

#include "records/settings.h"
#include "reports/print.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kText = "EPSON_FX80_od._kompatibel";
constexpr const char* kPostscript = "Postscript-Drucker";

// What one print left behind: the return code, the whole print file including anything that stood
// in it before, and the ids of the message boxes.
struct Printed {
    int rc;
    std::string file;
    std::vector<int> boxes;
};

// Prints through the settings into bericht.txt, a relative name, so the caller must keep a
// PrintDir alive around the call. Printing twice in one directory returns both outputs in `file`,
// because the print appends.
Printed PrintToFile(const std::vector<std::string>& lines, const PrintRequest& request,
                    const char* type, const char* lines_per_page = "62") {
    SettingSet(kSetTextDrucker, type, 0);
    SettingSet(kSetZeilenProZeile, lines_per_page, 0);
    SettingSet(kSetDruckInDatei, "Ja", 0);
    SettingSet(kSetDruckDatei, "bericht.txt", 0);
    // Has to exist before PrintReport runs, or the boxes and wait windows of the print would not
    // be recorded.
    MessageRecorder messages;
    Printed p;
    p.rc = PrintReport(lines, request);
    p.file = ReadFile("bericht.txt");
    p.boxes = messages.BoxIds();
    EXPECT_EQ(messages.waits_open, 0) << "the wait window stays open";
    return p;
}

// One page of the text form as NumberedLines fills it. Expected(2, 61, 60) is the header "Seite
// 2", a blank line, "Zeile 61" to "Zeile 120" and the form feed.
std::string Expected(int page, int from, int count) {
    std::string s = "Seite " + std::to_string(page) + "\r\n\r\n";
    for (int i = from; i < from + count; ++i)
        s += "Zeile " + std::to_string(i) + "\r\n";
    return s + "\f";
}

// Both ends belong to the range: Range(2, 2) asks for page 2 alone.
PrintRequest Range(int first, int last) {
    PrintRequest r;
    r.pages = kPagesRange;
    r.first = first;
    r.last = last;
    return r;
}

// The header and its blank line count towards the lines per page, so 62 leaves 60 report lines and
// 10 leaves 8: 17 lines then make pages of 8, 8 and 1. Settings of 1 to 3 all give one report line
// per page.
TEST(PrintText, PagesOfTheReportWithHeadersAndFormFeeds) {
    struct Case {
        const char* name;
        int lines;
        const char* per_page;
        PrintRequest request;
        // An empty list expects no output at all, still with return code 0 and without a message
        // box.
        std::vector<std::array<int, 3>> pages; // page number, first line, line count
    };
    PrintRequest two;
    two.copies = 2;
    const std::vector<Case> cases = {
        {"150 lines: 60, 60, 30", 150, "62", {}, {{1, 1, 60}, {2, 61, 60}, {3, 121, 30}}},
        {"exactly 120 lines: no empty third page", 120, "62", {}, {{1, 1, 60}, {2, 61, 60}}},
        {"setting 0 counts as 62", 150, "0", {}, {{1, 1, 60}, {2, 61, 60}, {3, 121, 30}}},
        {"setting that is no number counts as 62", 61, "x", {}, {{1, 1, 60}, {2, 61, 1}}},
        {"pages 2 to 2", 150, "62", Range(2, 2), {{2, 61, 60}}},
        {"pages beyond the report", 150, "62", Range(4, 9), {}},
        {"range over the end", 150, "62", Range(3, 99), {{3, 121, 30}}},
        {"two copies", 70, "62", two, {{1, 1, 60}, {2, 61, 10}, {1, 1, 60}, {2, 61, 10}}},
        {"ten lines per page", 17, "10", {}, {{1, 1, 8}, {2, 9, 8}, {3, 17, 1}}},
        {"one line per page still prints a line", 3, "1", {}, {{1, 1, 1}, {2, 2, 1}, {3, 3, 1}}},
        {"two lines per page as well", 2, "2", {}, {{1, 1, 1}, {2, 2, 1}}},
        {"three lines per page: one line", 2, "3", {}, {{1, 1, 1}, {2, 2, 1}}},
        {"an empty report prints nothing", 0, "62", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, since output of the case before would otherwise stay in
        // the appended file.
        PrintDir dir;
        const Printed p = PrintToFile(NumberedLines(c.lines), c.request, kText, c.per_page);
        EXPECT_EQ(p.rc, 0);
        EXPECT_TRUE(p.boxes.empty());
        std::string want;
        for (const auto& [page, from, count] : c.pages)
            want += Expected(page, from, count);
        EXPECT_EQ(p.file, want);
    }
}

// The second result holds three parts in order: the text written beforehand, the two-line report
// and the one-line report.
TEST(PrintText, ThePrintFileIsAppendedToNeverTruncated) {
    PrintDir dir;
    WriteFile("bericht.txt", "vorher\r\n");
    PrintToFile(NumberedLines(2), {}, kText);
    const Printed p = PrintToFile(NumberedLines(1), {}, kText);
    EXPECT_EQ(p.file, "vorher\r\n" + Expected(1, 1, 2) + Expected(1, 1, 1));
}

TEST(PrintText, FailuresToOpenOrWriteAreReported) {
    PrintDir dir;
    SettingSet(kSetTextDrucker, kText, 0);
    SettingSet(kSetDruckInDatei, "Ja", 0);
    // One recorder spans all three prints, so the ids checked at the end also prove their order.
    // PrintToFile does not serve here because it sets its own file name.
    MessageRecorder messages;
    // A directory cannot be appended to; neither can an empty name.
    fs::create_directory("ordner");
    SettingSet(kSetDruckDatei, "ordner", 0);
    EXPECT_EQ(PrintReport(NumberedLines(3), {}), -1);
    SettingSet(kSetDruckDatei, "", 0);
    EXPECT_EQ(PrintReport(NumberedLines(3), {}), -1);
    // A full disk: the write error of the file.
    SettingSet(kSetDruckDatei, "/dev/full", 0);
    EXPECT_EQ(PrintReport(NumberedLines(3), {}), -1);
    // 8042 comes from the two names that cannot be opened, 8050 from the device that opens but
    // refuses the data.
    EXPECT_EQ(messages.BoxIds(), (std::vector<int>{8042, 8042, 8050}));
    EXPECT_EQ(messages.waits_open, 0);
}

// ---- PostScript -------------------------------------------------------------------------------

std::string PsLine(int y, const std::string& text) {
    // The text goes in as it stands, so a caller expecting parentheses or backslashes must pass
    // them already escaped.
    return "0 " + std::to_string(y) + " moveto (" + text + ") show\r\n";
}

TEST(PrintPostScript, LinesArePlacedFromTheTopInStepsOfTwelve) {
    PrintDir dir;
    WriteFile("Header.ps", "%!PS prolog\r\n");
    const Printed p = PrintToFile(NumberedLines(61), {}, kPostscript);
    std::string want = "%!PS prolog\r\n" + PsLine(833, "Seite 1");
    for (int n = 1; n <= 60; ++n)
        want += PsLine(820 - 12 * n, "Zeile " + std::to_string(n));
    want += "showpage\r\n" + PsLine(833, "Seite 2") + PsLine(808, "Zeile 61") + "showpage\r\n";
    EXPECT_EQ(p.file, want);
    // Spells out the lowest line as a plain number, 820 - 12 * 60 = 100, apart from the formula in
    // the loop.
    EXPECT_NE(p.file.find(PsLine(100, "Zeile 60")), std::string::npos);
}

TEST(PrintPostScript, ThePrologueOpensEveryCopyWithoutItsBytes255) {
    PrintDir dir;
    // The literal is cut after each \xff because a hex escape swallows following hex digits, and B
    // and C are such digits. The seven bytes shrink to the four of "ABC\n" once the 255s are
    // dropped.
    WriteFile("Header.ps", std::string("A\xff"
                                       "B\xff\xff"
                                       "C\n",
                                       7));
    PrintRequest r = Range(2, 2);
    r.copies = 2;
    const Printed p = PrintToFile(NumberedLines(61), r, kPostscript);
    const std::string copy =
        "ABC\n" + PsLine(833, "Seite 2") + PsLine(808, "Zeile 61") + "showpage\r\n";
    EXPECT_EQ(p.file, copy + copy);
}

TEST(PrintPostScript, BackslashesAndParenthesesAreEscaped) {
    EXPECT_EQ(PostScriptEscaped("a(b"), "a\\(b");
    // Each of the three characters gets its own backslash, so three bytes become six. Escaping the
    // backslash after the parentheses would double the ones just added.
    EXPECT_EQ(PostScriptEscaped(")\\("), "\\)\\\\\\(");
    EXPECT_EQ(PostScriptEscaped("\x84\x94\x81\xe1"), "\x84\x94\x81\xe1");
    PrintDir dir;
    // The print needs a Header.ps to be there; without one it ends before the first page.
    WriteFile("Header.ps", "");
    const Printed p = PrintToFile({"Kosten (DM:", "C:\\DATEN)"}, {}, kPostscript);
    EXPECT_NE(p.file.find(PsLine(808, "Kosten \\(DM:")), std::string::npos);
    EXPECT_NE(p.file.find(PsLine(796, "C:\\\\DATEN\\)")), std::string::npos);
}

// The directory gets no Header.ps here. The old content must come back unchanged, which shows that
// not even part of a page was appended.
TEST(PrintPostScript, AMissingPrologueStopsBeforeTheFirstPage) {
    PrintDir dir;
    WriteFile("bericht.txt", "alt");
    const Printed p = PrintToFile(NumberedLines(5), {}, kPostscript);
    EXPECT_EQ(p.rc, -1);
    EXPECT_EQ(p.boxes, std::vector<int>{8098});
    EXPECT_EQ(p.file, "alt");
}

TEST(PrintPostScript, ThePrologueIsFoundWithoutRegardToCase) {
    PrintDir dir;
    WriteFile("HEADER.PS", "%!PS dos\n");
    const Printed p = PrintToFile(NumberedLines(1), {}, kPostscript);
    EXPECT_EQ(p.rc, 0);
    // rfind from position 0 can only match at the start, so this checks that the file begins with
    // the prologue.
    EXPECT_EQ(p.file.rfind("%!PS dos\n", 0), 0u);
}

// ---- ghostscript --------------------------------------------------------------------------------

// A report with the page header, umlauts, ß and an unmatched parenthesis, over three pages.
std::vector<std::string> UmlautReport() {
    std::vector<std::string> lines;
    // 130 lines at 60 to a page give pages of 60, 60 and 10, the three pages the rendering test
    // counts on.
    for (int i = 1; i <= 130; ++i) {
        std::string l = "Zeile " + std::to_string(i) + ": ";
        // "Größe der Äpfel über (Kläranlage" in code page 850
        l += "Gr\x94\xe1"
             "e der \x8e"
             "pfel \x81"
             "ber (Kl\x84ranlage \\ Ma\xe1nahmen";
        lines.push_back(l);
    }
    return lines;
}

// The report goes in as code page 850 bytes and is compared as UTF-8 text after rendering, so the
// umlauts match only if the prologue maps those bytes to the right glyphs.
TEST(PrintPostScript, GhostscriptRendersTheReportWithHeaderAndUmlauts) {
    if (!HaveGhostscript()) GTEST_SKIP() << "ghostscript is not installed";
    PrintDir dir;
    dir.InstallPrologue();
    PrintRequest two;
    two.copies = 2;
    const Printed p = PrintToFile(UmlautReport(), two, kPostscript);
    ASSERT_EQ(p.rc, 0);
    WriteFile("bericht.ps", p.file);

    std::string messages;
    ASSERT_EQ(Ghostscript(dir.path / "bericht.ps", "txtwrite", dir.path / "bericht.out", &messages),
              0)
        << messages;
    // Ghostscript can succeed and still print warnings; those fail the test too.
    EXPECT_EQ(messages, "");
    const std::string text = ReadFile(dir.path / "bericht.out");
    for (const char* want :
         {"Seite 1", "Seite 2", "Seite 3", "Zeile 1: Größe der Äpfel über (Kläranlage \\ Maßnahmen",
          "Zeile 60: ", "Zeile 130: "})
        EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text.substr(0, 2000);
    // Six pages (two copies of three), each header once; the second copy looks like the first.
    std::size_t pages = 0;
    // Counts the page headers. This works because no report line contains "Seite ".
    for (std::size_t at = text.find("Seite "); at != std::string::npos;
         at = text.find("Seite ", at + 1))
        ++pages;
    EXPECT_EQ(pages, 6u);

    // One page as a picture for the reviewer, in the build directory.
    const fs::path png = fs::path(GARTLING_BINARY_DIR) / "tests" / "print-page1.png";
    fs::create_directories(png.parent_path());
    // At 72 dots per inch one pixel is one PostScript point; the two page options keep the second
    // to sixth page out of the picture.
    EXPECT_EQ(Ghostscript(dir.path / "bericht.ps", "png16m", png, &messages,
                          "-r72 -dFirstPage=1 -dLastPage=1"),
              0)
        << messages;
    EXPECT_GT(fs::file_size(png), 1000u);
}

// Lines are placed from x 0 and the header at y 833, both outside the 30-point margin checked
// below, so the test passes only if the prologue fits the page into the sheet.
TEST(PrintPostScript, EveryPageHoldsItsLinesInsideTheA4Sheet) {
    if (!HaveGhostscript()) GTEST_SKIP() << "ghostscript is not installed";
    PrintDir dir;
    dir.InstallPrologue();
    // 80 columns of the widest glyph on every line of a full page, the second copy included.
    PrintRequest two;
    two.copies = 2;
    const Printed p =
        PrintToFile(std::vector<std::string>(60, std::string(80, 'W')), two, kPostscript);
    // Written by relative name and read back through dir.path: the PrintDir is also the working
    // directory.
    WriteFile("voll.ps", p.file);
    std::string messages;
    ASSERT_EQ(Ghostscript(dir.path / "voll.ps", "bbox", dir.path / "voll.out", &messages), 0);
    // %%BoundingBox: x1 y1 x2 y2 per page, in points of the 595 x 842 sheet.
    int boxes = 0;
    // The boxes are taken from the messages, not from voll.out. The search text does not match the
    // %%HiResBoundingBox lines, so each page counts once.
    for (std::size_t at = messages.find("%%BoundingBox:"); at != std::string::npos;
         at = messages.find("%%BoundingBox:", at + 1)) {
        int x1, y1, x2, y2;
        // In the format %% stands for one percent sign, hence four for the two in the output. All
        // four numbers must be read before they are compared.
        ASSERT_EQ(
            std::sscanf(messages.c_str() + at, "%%%%BoundingBox: %d %d %d %d", &x1, &y1, &x2, &y2),
            4);
        EXPECT_GE(x1, 30);
        EXPECT_GE(y1, 30);
        EXPECT_LE(x2, 595 - 30);
        EXPECT_LE(y2, 842 - 30);
        // The 62 lines take most of the sheet's height.
        EXPECT_GT(y2 - y1, 600);
        ++boxes;
    }
    // Sixty lines fill exactly one page, so two copies give two boxes. The count also catches
    // output without any box, for which the loop would check nothing.
    EXPECT_EQ(boxes, 2) << messages;
}

} // namespace
