// The whole program on the in-memory console: start-up, the main screen, the menu bar and the
// ways out.
#include "support/shell_fixture.h"

#include "app/app.h"
#include "app/cmdline.h"
#include "records/messages.h"
#include "records/database.h"
#include "ui/resources.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Compared with the whole of row 24, so the leading blank that the status line puts before its
// text belongs to the constants.
const char* const kHintMain = " F1 Hilfe, ESC Ende";
const char* const kHintMenu = " CURSOR Wahl, RETURN Auswahl des Menüpunktes";
const char* const kHintDialog =
    " F1 Hilfe, TAB/SHIFT+TAB Felder, LEERTASTE Auswahl, RETURN Fertig, ESC Ende";

// Binary mode keeps the bytes as they are, so two readings can be compared exactly. A file that
// cannot be opened gives an empty string.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Screen() separates the rows with line breaks, so these are passed over along with the blanks.
bool ScreenBlank() {
    for (char c : Screen())
        if (c != ' ' && c != '\n') return false;
    return true;
}

// The column of a bar title in row 0, -1 when it is not there.
int BarColumn(const std::string& title) {
    const std::string row = Cells(0, 0, 75);
    const size_t at = row.find(title);
    return at == std::string::npos ? -1 : static_cast<int>(at); // the bar texts are ASCII
}

// The main screen as every start leaves it.
void ExpectMainScreen() {
    // Each search starts where the previous title was found, so the titles must appear in this
    // order. A failed ASSERT leaves only this helper; the calling step goes on to send its key,
    // and the program can still end.
    const std::string bar = Row(0);
    size_t at = 0;
    for (const char* title :
         {"Datei", "Neu", "Bearbeiten", "Definieren", "Auswerten", "Extra", "Fenster", "Hilfe"}) {
        const size_t found = bar.find(title, at);
        ASSERT_NE(found, std::string::npos) << title << " missing in the bar: " << bar;
        at = found;
    }
    EXPECT_TRUE(OnScreen("GARTLING - Version 1.0")) << Screen();
    EXPECT_EQ(Row(24), kHintMain);
    // The title box: text 8002 at column 4, line 1 of its client area (client from column 20,
    // line 10 of the desktop, which starts below the menu bar).
    EXPECT_EQ(Cells(12, 24, 22), "GARTLING - Version 1.0") << Screen();
}

// Status-line texts written while the program runs, by text id (0 for literal texts).
std::vector<int> g_status_ids;
// These four functions pass everything on to the screen's own table, so the program looks and
// answers as usual while the status ids are collected.
int RecordBox(int id, std::string_view text, int kind) {
    return MessagesScreen().message_box(id, text, kind);
}
void RecordStatus(int id, std::string_view text) {
    // Literal texts arrive with id 0 and are recorded too, so the list keeps the full order of
    // calls.
    g_status_ids.push_back(id);
    MessagesScreen().status_show(id, text);
}
void RecordWait(int id) {
    MessagesScreen().wait_show(id);
}
void RecordWaitClose() {
    MessagesScreen().wait_close();
}
// The entries are matched by position and have to follow the member order of MessageFunctions. The
// table is installed only in the middle of a run, by the test of the transplanting command.
const MessageFunctions kRecording = {RecordBox, RecordStatus, RecordWait, RecordWaitClose, nullptr};

} // namespace

TEST_F(ShellTest, FirstStartAsksThenShowsTheMainScreen) {
    // Run returns only when the program has ended, so all steps are queued before it. Each one
    // looks at the screen the program has reached and sends the key that leads to the next.
    Then([] {
        EXPECT_EQ(Row(24), " Moment bitte...");
        ASSERT_TRUE(OnScreen("Ini-Datei nicht vorhanden, verwende Standardwerte!")) << Screen();
        EXPECT_TRUE(OnScreen("Achtung"));
        // Nothing is written before the message has been seen.
        EXPECT_FALSE(fs::exists("gartling.ini"));
        Key(KEY_ENTER);
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Datei ist nicht vorhanden. Neu anlegen?")) << Screen();
        EXPECT_TRUE(OnScreen("Ja"));
        EXPECT_TRUE(OnScreen("Nein"));
        EXPECT_TRUE(fs::exists("gartling.ini"));
        // The settings are saved once their message is answered, but the database must wait for
        // the user's consent.
        EXPECT_FALSE(fs::exists("daten/gartling.dat"));
        Key(KEY_ENTER);
    });
    Then([] {
        ExpectMainScreen();
        EXPECT_TRUE(DbIsOpen());
        Key(KEY_ESC);
    });
    const ProgramRun run = Run();
    EXPECT_EQ(run.status, 1);
    // A step left over means the program ended before reaching that screen, so its checks never
    // ran.
    EXPECT_EQ(run.steps_left, 0);
    EXPECT_EQ(run.out, "\n");
    // The program runs inside the test process, so its global state can still be asked after it
    // has ended.
    EXPECT_FALSE(DbIsOpen());
    EXPECT_TRUE(fs::is_regular_file("daten/gartling.dat"));
    EXPECT_TRUE(fs::is_directory("Backup"));
    const std::string ini = ReadFile("gartling.ini");
    // rfind with start position 0 can match only at the very beginning, so this tests the prefix.
    // The value of WorkDir is left open because it depends on the test's directory.
    EXPECT_EQ(ini.rfind("DosDisk=C:\nWorkDir=", 0), 0u) << ini;
    EXPECT_NE(ini.find("\nTextDrucker=EPSON_FX80_od._kompatibel\nAnschluss=LPT1\n"),
              std::string::npos)
        << ini;
    EXPECT_FALSE(fs::exists("gartling.sik"));
    EXPECT_TRUE(ScreenBlank()) << Screen();
}

TEST_F(ShellTest, SecondStartLoadsSilently) {
    // Queues the answers to the two questions of a first start, the missing settings and the
    // missing database. What that run leaves on disk is what the second start has to find.
    FirstStartSteps();
    Then([] { Key(KEY_ESC); });
    ASSERT_EQ(Run().status, 1);
    const std::string ini = ReadFile("gartling.ini");

    Then([] {
        EXPECT_FALSE(OnScreen("Ini-Datei")) << Screen();
        EXPECT_FALSE(OnScreen("Neu anlegen")) << Screen();
        ExpectMainScreen();
        Key(KEY_ESC);
    });
    const ProgramRun run = Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.steps_left, 0);
    // A start that only loads the settings must not rewrite them, so the file has to be the same
    // byte for byte.
    EXPECT_EQ(ReadFile("gartling.ini"), ini);
    EXPECT_FALSE(fs::exists("gartling.sik"));
}

// The options answer on the terminal and end; none of them opens the screen or makes a file.
TEST_F(ShellTest, OptionsAnswerAndTouchNothing) {
    // An unknown option is named first and the usage follows, all on the error stream; asking for
    // help prints the same usage on standard output.
    const std::string unknown = std::string("Unbekannte Option: --versio\n") + CmdlineUsage();
    struct Case {
        const char* arg;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {"/?", 1, CmdlineUsage(), ""},
        {"-?", 1, CmdlineUsage(), ""},
        {"-h", 1, CmdlineUsage(), ""},
        {"--help", 1, CmdlineUsage(), ""},
        {"--version", 0, CmdlineVersion(), ""},
        {"--versio", 1, "", unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        // run.out holds only standard output, so the error stream is captured separately around
        // each run.
        testing::internal::CaptureStderr();
        const ProgramRun run = Run({c.arg});
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(headless_shows(), 0) << "the screen was touched";
        EXPECT_TRUE(Entries().empty());
    }
    // The build number may change, so only the text before it is compared.
    EXPECT_EQ(CmdlineVersion().rfind("GARTLING 1.0 (Build ", 0), 0u) << CmdlineVersion();
}

// After "--" an argument beginning with "-" is the database directory.
TEST_F(ShellTest, DirectoryBeginningWithADashFollowsTwoDashes) {
    // The dash would otherwise make the argument an option, and one the program does not know.
    std::filesystem::create_directory("-daten");
    FirstStartSteps();
    Then([] { Key(KEY_ESC); });
    const ProgramRun run = Run({"--", "-daten"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(std::filesystem::exists("-daten/gartling.dat"));
}

TEST_F(ShellTest, EveryWayOutEndsWithStatusOne) {
    struct Way {
        const char* name;
        std::function<void()> keys;
    };
    const Way ways[] = {
        {"ESC", [] { Key(KEY_ESC); }},
        {"Alt+F4", [] { Key(KEY_ALT_F4); }},
        {"Alt+D, b",
         [] {
             Key(key_alt_letter('d'));
             Keys("b");
         }},
        {"F10, ENTER, UP, ENTER",
         [] {
             Key(KEY_F10);
             Key(KEY_ENTER);
             Key(KEY_UP); // from the first item round to the last, "Beenden"
             Key(KEY_ENTER);
         }},
    };
    bool first = true;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Only the first pass meets the two questions; later passes find the files it made.
        // Queuing the answers again would put the steps out of line with the screens.
        if (first) FirstStartSteps();
        first = false;
        // Capturing by reference is sound because Run uses up the step within the same pass, while
        // way still exists.
        Then([&] {
            ExpectMainScreen();
            way.keys();
        });
        const ProgramRun run = Run();
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.steps_left, 0);
        EXPECT_EQ(run.out, "\n");
        EXPECT_TRUE(ScreenBlank());
        EXPECT_FALSE(DbIsOpen());
    }
}

// Every key gets its own step, because its effect can be read only after the program has handled
// it and waits again. The status line has to go from the main hint to the menu hint and back, then
// through the dialog hint while a command runs.
TEST_F(ShellTest, StatusLineWhileAMenuIsOpenAndAfterACommand) {
    FirstStartSteps();
    Then([] { Key(key_alt_letter('n')); });
    Then([] {
        EXPECT_TRUE(OnScreen("Verschulen/Rücken ...")) << Screen();
        EXPECT_EQ(Row(24), kHintMenu);
        Key(KEY_DOWN);
    });
    Then([] {
        EXPECT_EQ(Row(24), kHintMenu);
        Key(KEY_ESC); // closes the menu without a choice
    });
    Then([] {
        EXPECT_FALSE(OnScreen("Verschulen/Rücken ...")) << Screen();
        EXPECT_EQ(Row(24), kHintMain);
        Key(KEY_F1); // the "Hilfe" menu
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Info")) << Screen();
        Keys("n"); // "Info", hot position 1
    });
    Then([] {
        // While the command runs its dialog, the dialog hint is shown.
        ASSERT_TRUE(OnScreen("Version: 1.00, Mar 16 1997")) << Screen();
        EXPECT_EQ(Row(24), kHintDialog);
        Key(KEY_ENTER);
    });
    Then([] {
        EXPECT_FALSE(OnScreen("Version: 1.00")) << Screen();
        EXPECT_EQ(Row(24), kHintMain);
        Key(KEY_ESC);
    });
    const ProgramRun run = Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.steps_left, 0);
}

TEST_F(ShellTest, AltNThenRChoosesTransplantingAndComesBack) {
    FirstStartSteps();
    // Declared outside the steps because one step fills these and a later one reads them.
    std::string main_screen;
    const MessageFunctions* screen_table = nullptr;
    Then([&] {
        main_screen = Shot();
        // Drops the ids of earlier calls, so that front() below is the first status text after
        // Alt+N.
        g_status_ids.clear();
        // The replaced table is kept and put back by the last step, before the program goes on to
        // its end.
        screen_table = MessagesInstall(&kRecording);
        Key(key_alt_letter('n'));
        Keys("r"); // "Verschulen/Rücken ...", hot position 2
    });
    Then([&] {
        // The transplanting editor runs; ESC ends it without storing.
        EXPECT_TRUE(OnScreen(" Verschulen/Rücken ")) << Screen();
        EXPECT_EQ(g_status_ids.back(), kTextHintDialog);
        Key(KEY_ESC);
    });
    Then([&] {
        MessagesInstall(screen_table);
        // The drop-down opened (its highlight), then the command ran between the two hints.
        ASSERT_GE(g_status_ids.size(), 3u);
        EXPECT_EQ(g_status_ids.front(), kTextHintMenu);
        EXPECT_EQ(g_status_ids[g_status_ids.size() - 2], kTextHintDialog);
        EXPECT_EQ(g_status_ids.back(), kTextHintMain);
        // The editor and the menu must have restored everything they covered, not only the status
        // line.
        EXPECT_EQ(Shot(), main_screen);
        Key(KEY_ESC);
    });
    const ProgramRun run = Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.steps_left, 0);
}

TEST_F(ShellTest, F10ThenEscLeavesTheScreenAsBefore) {
    FirstStartSteps();
    std::string before;
    Then([&] {
        // Taken before F10 is sent; the last step compares against it to show that leaving the
        // menu bar has no lasting effect.
        before = Shot();
        Key(KEY_F10);
    });
    Then([&] {
        EXPECT_EQ(Row(24), kHintMenu);
        EXPECT_EQ(Attr(0, BarColumn("Datei")), 0x1F) << "first bar item highlighted";
        EXPECT_NE(Shot(), before);
        Key(KEY_ESC);
    });
    Then([&] {
        EXPECT_EQ(Shot(), before);
        Key(KEY_ESC);
    });
    const ProgramRun run = Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.steps_left, 0);
}

TEST_F(ShellTest, FensterCannotBeReached) {
    FirstStartSteps();
    std::string before;
    Then([&] {
        before = Shot();
        EXPECT_EQ(Attr(0, BarColumn("Fenster")), 0x38) << "drawn disabled";
        Key(KEY_F10);
        // Counted from "Datei", the sixth step would stop on "Fenster" if that could be selected;
        // it reaches "Hilfe" only because the disabled item is passed over.
        for (int i = 0; i < 6; ++i)
            Key(KEY_RIGHT); // Datei, Neu, Bearbeiten, Definieren, Auswerten, Extra, Hilfe
    });
    Then([] {
        EXPECT_EQ(Attr(0, BarColumn("Hilfe")), 0x1F);
        EXPECT_NE(Attr(0, BarColumn("Fenster")), 0x1F);
        // Going back has to skip "Fenster" as well, from "Hilfe" straight to "Extra".
        Key(KEY_LEFT);
    });
    Then([] {
        EXPECT_EQ(Attr(0, BarColumn("Extra")), 0x1F);
        Key(KEY_ENTER); // the drop-down of "Extra"
    });
    Then([] {
        ASSERT_TRUE(OnScreen("Datenexport ...")) << Screen();
        Key(KEY_RIGHT); // on to the next drop-down: "Hilfe", not "Fenster"
    });
    Then([] {
        EXPECT_TRUE(OnScreen("Hilfe über Hilfe")) << Screen();
        EXPECT_FALSE(OnScreen("Anordnen"));
        Key(KEY_ESC);
    });
    Then([&] {
        // A click on its bar text opens nothing either.
        const int col = BarColumn("Fenster");
        // Press and release are separate events 50 apart in the console's simulated time; col + 1
        // lies within the title.
        headless_mouse(0, col + 1, 1);
        headless_advance(50);
        headless_mouse(0, col + 1, 0);
    });
    Then([&] {
        EXPECT_FALSE(OnScreen("Anordnen")) << Screen();
        EXPECT_FALSE(OnScreen("Hintereinander"));
        // Besides opening nothing, the click must leave no highlight or hint behind, and the ESC
        // before it must have closed the menu fully.
        EXPECT_EQ(Shot(), before);
        Key(KEY_ESC);
    });
    const ProgramRun run = Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.steps_left, 0);
}

TEST_F(ShellTest, AboutBox) {
    FirstStartSteps();
    Then([] {
        Key(KEY_F1);
        Keys("n");
    });
    Then([] {
        // The position is taken from the resource, so the test follows the dialog if it is moved.
        // The About box uses the layout of the plain OK box.
        const ResDialog* d = res_find_dialog(res_header, kDlgBoxOk);
        ASSERT_NE(d, nullptr);
        const int row = d->row1 + 1; // the desktop starts below the menu bar
        // (60 - 26) / 2 = 17 columns in; the second line stays empty.
        EXPECT_EQ(Cells(row, d->col1 + 17, 26), "Version: 1.00, Mar 16 1997") << Screen();
        EXPECT_EQ(Cells(row + 1, d->col1, d->col2 - d->col1 + 1),
                  std::string(static_cast<size_t>(d->col2 - d->col1 + 1), ' '));
        // The same layout carries the heading "Achtung" for messages; here the version text takes
        // the heading's row instead.
        EXPECT_FALSE(OnScreen("Achtung"));
        EXPECT_TRUE(OnScreen("OK"));
        Key(KEY_ENTER);
    });
    Then([] {
        EXPECT_FALSE(OnScreen("Version:")) << Screen();
        ExpectMainScreen();
        Key(KEY_ESC);
    });
    const ProgramRun run = Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.steps_left, 0);
}

// ESC has to count as "Nein". Both end with status 255 and no output, unlike the normal end with
// status 1 and a line break.
TEST_F(ShellTest, DecliningTheNewDatabaseEndsWith255) {
    struct Answer {
        const char* name;
        std::function<void()> keys;
    };
    const Answer answers[] = {
        {"Nein",
         [] {
             Key(KEY_TAB);
             Key(KEY_ENTER);
         }},
        {"ESC", [] { Key(KEY_ESC); }},
    };
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        // Each pass has to begin as a first start. The run before has written the settings, so
        // they are removed again; in the first pass there is nothing to remove and the call does
        // no harm.
        fs::remove("gartling.ini");
        Then([] { Key(KEY_ENTER); }); // the ini message
        Then([&] {
            ASSERT_TRUE(OnScreen("Datei ist nicht vorhanden. Neu anlegen?")) << Screen();
            a.keys();
        });
        const ProgramRun run = Run();
        EXPECT_EQ(run.status, 255);
        EXPECT_EQ(run.steps_left, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists("daten/gartling.dat"));
        EXPECT_FALSE(DbIsOpen());
        EXPECT_TRUE(ScreenBlank());
    }
}

TEST_F(ShellTest, UnusableSettingsEndTheProgram) {
    struct Case {
        const char* name;
        bool first_message; // 8018 comes first: there was no file, the defaults could not be saved
        std::function<void()> prepare;
    };
    // A directory of that name exists but cannot be read as a file, so the program does not take
    // it for a first start and shows no message about defaults.
    const Case cases[] = {
        {"the file exists but cannot be read", false, [] { fs::create_directory("gartling.ini"); }},
        // A working directory that is gone: there is no file, and none can be created.
        {"the defaults cannot be written", true,
         [] {
             // The process enters the directory and then removes it from within, which POSIX
             // systems allow while it is empty. Relative paths then lead nowhere, so creating the
             // settings file fails.
             fs::create_directory("gone");
             fs::current_path("gone");
             fs::remove("../gone");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the test's own directory, whatever the previous one did. The
        // directory the first case leaves there does not disturb the second, which runs elsewhere.
        fs::current_path(dir);
        c.prepare();
        if (c.first_message) {
            Then([] {
                ASSERT_TRUE(OnScreen("Ini-Datei nicht vorhanden, verwende Standardwerte!"))
                    << Screen();
                Key(KEY_ENTER);
            });
        }
        Then([] {
            ASSERT_TRUE(OnScreen("Kann Ini-Datei nicht bearbeiten - Abbruch!")) << Screen();
            Key(KEY_ENTER);
        });
        const ProgramRun run = Run();
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.steps_left, 0);
        EXPECT_EQ(run.out, "\n");
        EXPECT_FALSE(DbIsOpen());
        EXPECT_TRUE(ScreenBlank());
        // The checks below use relative paths and would prove nothing from inside the removed
        // directory.
        fs::current_path(dir);
        // The database comes after the settings: nothing of it was made.
        EXPECT_FALSE(fs::exists("daten"));
        EXPECT_FALSE(fs::exists("gone"));
    }
}

TEST_F(ShellTest, DatabaseDirectoryFromTheCommandLine) {
    fs::create_directory("db");
    FirstStartSteps();
    Then([] {
        ExpectMainScreen();
        // The argument "db" has gained its separator; further down "db/" gives the same value, so
        // none is added twice.
        EXPECT_EQ(DbDirectory(), "db/");
        Key(KEY_ESC);
    });
    ASSERT_EQ(Run({"db"}).status, 1);
    EXPECT_TRUE(fs::is_regular_file("db/gartling.dat"));
    // A directory named on the command line replaces the default, which must not be created beside
    // it.
    EXPECT_FALSE(fs::exists("daten"));

    // With the separator already there, the same database opens without a question.
    Then([] {
        ExpectMainScreen();
        EXPECT_EQ(DbDirectory(), "db/");
        Key(KEY_ESC);
    });
    const ProgramRun run = Run({"db/"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.steps_left, 0);
}

TEST_F(ShellTest, DamagedDatabaseIsAFatalOpenError) {
    fs::create_directory("daten");
    // The temporary stream is closed at the end of this statement, so all 5000 bytes are in the
    // file before the program starts.
    std::ofstream("daten/gartling.dat") << std::string(5000, 'x');
    Then([] { Key(KEY_ENTER); }); // the ini message
    // The file exists, so there is no question about creating it; the open error follows the
    // settings message directly.
    Then([] {
        ASSERT_TRUE(OnScreen("beim Öffnen von Datei")) << Screen();
        Key(KEY_ENTER);
    });
    const ProgramRun run = Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.steps_left, 0);
    EXPECT_EQ(run.out, "\n");
    EXPECT_FALSE(DbIsOpen());
    EXPECT_TRUE(ScreenBlank());
}

TEST_F(ShellTest, MissingResourceEndsWithTheResourceError) {
    // Only this copy loses its menus. No steps are queued, as the program ends before it would
    // wait for a key.
    ResHeader broken = *res_header;
    broken.menus = nullptr; // no menu can be loaded
    const ResHeader* saved = res_header;
    res_header = &broken;
    const ProgramRun run = Run();
    // Put back before any check, because broken is local and later tests use the same global
    // pointer.
    res_header = saved;
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, " line: 0\n");
    // The menu bar is built before the settings are read: nothing was written.
    EXPECT_TRUE(Entries().empty());
    EXPECT_TRUE(ScreenBlank());
}

TEST_F(ShellTest, WindowFailureEndsWithText8001) {
    FirstStartSteps();
    Then([] {
        // Take every free window slot, then ask for the wait window.
        Rect r{0, 0, 3, 0};
        // The loop does its work in the condition: it creates tiny windows until a negative handle
        // shows that no slot is free.
        while (vp_create(&r, 0, nullptr, nullptr, nullptr) >= 0) {
        }
        WaitShow(kTextCheckPlotInUse);
        // Reached only if WaitShow returns. It is expected to end the program from within, and the
        // text is then printed on the terminal.
        ADD_FAILURE() << "WaitShow returned without a window";
    });
    const ProgramRun run = Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "Konnte Fenster nicht anlegen - zu wenig Speicher?\n");
    EXPECT_TRUE(ScreenBlank());
    DbClose(); // this end leaves the database to its recovery
}

TEST_F(ShellTest, MissingTextOfAMessageBoxEndsTheProgram) {
    FirstStartSteps();
    Then([] {
        // An id other than 0 is looked up, and this one is not in the string table. The status
        // line shows "..." in that case, but a message box ends the program with the resource
        // error.
        MessageBox(8999, "", kBoxOk); // no such text
        ADD_FAILURE() << "the box was shown";
    });
    const ProgramRun run = Run();
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, " line: 0\n");
    EXPECT_FALSE(DbIsOpen()) << "this end closes the database";
    EXPECT_TRUE(ScreenBlank());
}

TEST_F(ShellTest, TallConsoleShowsTheDesktopOf25Lines) {
    FirstStartSteps();
    Then([] {
        // The program asks for no line count: 25 lines in the top of the console.
        EXPECT_EQ(Row(24), kHintMain);
        // Rows 25 to 49 are the lower half of the 50-line console passed to Run below, which the
        // program has to leave empty.
        for (int r = 25; r < 50; ++r)
            EXPECT_EQ(Row(r), "") << r;
        Key(KEY_ESC);
    });
    const ProgramRun run = Run({}, 50);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.steps_left, 0);
}

TEST_F(ShellTest, TodayIsReadAtStartUp) {
    FirstStartSteps();
    Then([] {
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        localtime_r(&now, &tm);
        // Read while the program is running, since the date is set at start-up. The C library
        // counts months from 0 and years from 1900, hence the corrections in the comparisons.
        const CalendarDate d = Today();
        EXPECT_EQ(d.day, tm.tm_mday);
        EXPECT_EQ(d.month, tm.tm_mon + 1);
        EXPECT_EQ(d.year, 1900 + tm.tm_year);
        // The database keeps its own year, which has to agree with the program's date.
        EXPECT_EQ(DbTodayYear(), d.year);
        Key(KEY_ESC);
    });
    EXPECT_EQ(Run().status, 1);
}

TEST(ShellDate, ClockYearCountToFourDigits) {
    // Counts below 90 are added to 2000, those from 90 on to 1900. So 89 gives 2089 and 90 gives
    // 1990, while 105 gives 1900 + 105 = 2005.
    const struct {
        int count, year;
    } cases[] = {{105, 2005}, {89, 2089}, {0, 2000}, {90, 1990}, {99, 1999}, {125, 2025}};
    for (const auto& c : cases)
        EXPECT_EQ(YearFromClockCount(c.count), c.year) << c.count;
}

// Walks the menu resources and asks the dispatcher about each number, so an item added without a
// command behind it fails here. Separators and bar titles carry numbers too, but those must not be
// taken for commands.
TEST(ShellDispatch, EveryMenuItemIsACommand) {
    int commands = 0;
    for (const ResMenu* m = res_menu_table; m->id != RES_TABLE_END; ++m) {
        for (const ResMenuItem* it : m->sub) {
            // A menu with fewer items than the array holds ends at the first null entry.
            if (!it) break;
            if (it->separator) {
                EXPECT_FALSE(MainCommandKnown(it->command)) << it->command;
            } else {
                EXPECT_TRUE(MainCommandKnown(it->command)) << it->command;
                ++commands;
            }
        }
        EXPECT_FALSE(MainCommandKnown(m->id)) << "bar item " << m->id;
    }
    // The fixed total catches items that vanish from the table, which the loop alone would not
    // notice; it has to be adjusted when a menu item is added or removed.
    EXPECT_EQ(commands, 50);
    EXPECT_FALSE(MainCommandKnown(0));
    EXPECT_FALSE(MainCommandKnown(1999));
}
