// Printer ports: the command of GARTLING_LPTn gets the print on its standard input, a command
// that takes nothing or goes away ends the print with 8042 and the program goes on, and no file
// is ever made under a port's name.
#include "print_util.h"
#include "records/message_recorder.h"

#include "records/settings.h"
#include "reports/print.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the lifetime of the object.
class Env {
  public:
    // The old value is copied into a string first, because setenv may invalidate the pointer that
    // getenv returned. A null value removes the variable, which differs from setting it to an
    // empty text.
    Env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Env() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_, old_;
    // Tells a variable that was not set from one that was set to an empty text, as old_ is empty
    // in both cases.
    bool had_ = false;
};

// With 62 lines to a page, the header and the empty line behind it leave 60 report lines. The page
// counts expected below depend on that.
void PortSettings(const char* port) {
    SettingSet(kSetTextDrucker, "NEC_P6_oder_kompatibel", 0);
    SettingSet(kSetZeilenProZeile, "62", 0);
    SettingSet(kSetDruckInDatei, "Nein", 0);
    SettingSet(kSetAnschluss, port, 0);
}

// Milliseconds on the steady clock, so a change of the system time during a test cannot upset the
// limits.
long Elapsed(std::chrono::steady_clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - since)
                                 .count());
}

// The commands write to relative names, so their files land in the directory that PrintDir made
// current. Those files are read right after PrintReport returns, so it must have waited for the
// commands to end. The lower-case "lpt3" must find GARTLING_LPT3 as well.
TEST(PrintPort, EachPortRunsItsOwnCommand) {
    PrintDir dir;
    Env lpt1("GARTLING_LPT1", "cat > eins.txt");
    Env lpt3("GARTLING_LPT3", "cat > drei.txt");
    MessageRecorder messages;
    PortSettings("LPT1");
    ASSERT_EQ(PrintReport(NumberedLines(2), {}), 0);
    PortSettings("lpt3");
    ASSERT_EQ(PrintReport(NumberedLines(1), {}), 0);
    EXPECT_EQ(ReadFile("eins.txt"), "Seite 1\r\n\r\nZeile 1\r\nZeile 2\r\n\f");
    EXPECT_EQ(ReadFile("drei.txt"), "Seite 1\r\n\r\nZeile 1\r\n\f");
    EXPECT_TRUE(messages.BoxIds().empty());
    EXPECT_FALSE(fs::exists("LPT1"));
    EXPECT_FALSE(fs::exists("lpt3"));
}

TEST(PrintPort, ALongReportReachesTheCommandWhole) {
    PrintDir dir;
    // The sleep holds back the reading while well over a megabyte arrives. The pipe fills up, and
    // the writer has to wait without giving up or losing bytes.
    Env lpt2("GARTLING_LPT2", "sleep 0.2; wc -c > anzahl.txt");
    MessageRecorder messages;
    PortSettings("LPT2");
    const std::vector<std::string> lines(20000, std::string(70, 'x'));
    ASSERT_EQ(PrintReport(lines, {}), 0);
    // 20000 lines of 72 bytes, 334 pages of header (9 or 10 bytes), empty line and form feed.
    std::size_t want = 20000 * 72;
    // Page 1 adds 7 + 4 + 1 = 12 bytes and page 334 adds 9 + 4 + 1 = 14, which makes 1444568 bytes
    // in all.
    for (int page = 1; page <= 334; ++page)
        want += ("Seite " + std::to_string(page)).size() + 4 + 1;
    EXPECT_EQ(std::stoul(ReadFile("anzahl.txt")), want);
}

TEST(PrintPort, CommandsThatFailOrTakeNothingGive8042) {
    PrintDir dir;
    // About 2 MB, far more than a pipe buffers, so the writes cannot all succeed before the
    // command's end is noticed.
    const std::vector<std::string> big(30000, std::string(70, 'y'));
    struct Case {
        const char* command;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"exit 0", big},                // ends without reading: the writes meet a broken pipe
        {"cat >/dev/null; exit 3", {}}, // reads everything, then reports a failure
        {"cat > /nonexistent-dir/x", NumberedLines(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Env lpt4("GARTLING_LPT4", c.command);
        MessageRecorder messages;
        PortSettings("LPT4");
        // An empty list in a case stands for five short lines, which fit into the pipe. There the
        // failure can show in the exit status alone.
        EXPECT_EQ(PrintReport(c.lines.empty() ? NumberedLines(5) : c.lines, {}), -1);
        // Each case has its own recorder, so this demands exactly one box per failed print.
        EXPECT_EQ(messages.BoxIds(), std::vector<int>{8042});
        EXPECT_EQ(messages.waits_open, 0);
    }
    EXPECT_FALSE(fs::exists("LPT4"));
}

TEST(PrintPort, ACommandThatDoesNotReadIsGivenUpAfterTheStallLimit) {
    PrintDir dir;
    Env lpt1("GARTLING_LPT1", "sleep 30");
    PrintOutput out;
    // The limit is 200 ms here, so that the test need not wait for the program's own one.
    ASSERT_EQ(PrintOpenPort("LPT1", &out, 200), 0);
    const auto start = std::chrono::steady_clock::now();
    // One MiB exceeds the usual pipe buffer, so the write must block on a command that never
    // reads.
    EXPECT_EQ(PrintWrite(&out, std::string(1 << 20, 'z')), -1);
    EXPECT_EQ(PrintClose(&out, true), -1);
    // Loose enough for a slow machine, yet far below the 30 seconds the command would sleep.
    EXPECT_LT(Elapsed(start), 5000);
    // The command was ended and collected: no child of this process is left.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

// Here cat reads to the end of its input, so the write succeeds and the stall can only show in
// PrintClose, when the shell goes on to sleep.
TEST(PrintPort, ACommandThatTookTheDataButDoesNotEndIsEnded) {
    PrintDir dir;
    Env lpt1("GARTLING_LPT1", "cat > /dev/null; sleep 30");
    PrintOutput out;
    ASSERT_EQ(PrintOpenPort("LPT1", &out, 300), 0);
    EXPECT_EQ(PrintWrite(&out, "Seite 1\r\n"), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PrintClose(&out, false), -1);
    EXPECT_LT(Elapsed(start), 5000);
    // waitpid would give 0 for a child still running and its number for one not yet collected.
    // Only -1 means that there is none.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(PrintPort, WithoutCommandDeviceOrQueueNothingIsPrintedAndNoFileMade) {
    PrintDir dir;
    // Linux counts its printer devices from 0, so LPT3 belongs to lp2. A real one would take the
    // print and spoil the test.
    if (fs::exists("/dev/usb/lp2") || fs::exists("/dev/lp2")) GTEST_SKIP() << "a real lp2 device";
    fs::create_directory("leer");
    // PATH names an empty directory alone, so no lp command can be found.
    Env path("PATH", (dir.path / "leer").c_str());
    Env lpt("GARTLING_LPT3", nullptr);
    MessageRecorder messages;
    PortSettings("LPT3");
    EXPECT_EQ(PrintReport(NumberedLines(3), {}), -1);
    // Names that are no port at all.
    for (const char* port : {"COM1", "LPT5", "LPT", "", "bericht.txt"}) {
        PortSettings(port);
        EXPECT_EQ(PrintReport(NumberedLines(3), {}), -1) << port;
    }
    // One box for LPT3 and one for each of the five names in the loop.
    EXPECT_EQ(messages.BoxIds(), std::vector<int>(6, 8042));
    EXPECT_TRUE(fs::is_empty(dir.path / "leer"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"leer"});
}

TEST(PrintPort, TheDefaultQueueIsTheLpCommandOnThePath) {
    PrintDir dir;
    if (fs::exists("/dev/usb/lp2") || fs::exists("/dev/lp2")) GTEST_SKIP() << "a real lp2 device";
    fs::create_directory("bin");
    WriteFile("bin/lp", "#!/bin/sh\ncat > \"$OUT\"\n");
    // A file made by a stream has no execute permission, and without it the shell could not run
    // the script.
    fs::permissions("bin/lp", fs::perms::owner_all);
    // The test's directory comes first so that its lp hides an installed one. The others stay
    // because the script needs cat.
    Env path("PATH", ((dir.path / "bin").string() + ":/usr/bin:/bin").c_str());
    Env out("OUT", (dir.path / "queue.txt").c_str());
    Env lpt("GARTLING_LPT3", nullptr);
    MessageRecorder messages;
    PortSettings("LPT3");
    ASSERT_EQ(PrintReport(NumberedLines(1), {}), 0);
    EXPECT_EQ(ReadFile(dir.path / "queue.txt"), "Seite 1\r\n\r\nZeile 1\r\n\f");
}

} // namespace
