/*
 * Runs the whole program inside the test process and plays a script to it. Tests queue steps with
 * Then and start the program with Run, which gives it a headless console whose wait and read
 * functions first look whether a step is due. A step checks the screen and queues keys, which the
 * program then reads as if typed. The queue and the held-back failures are shared by the process,
 * so only one program can run at a time, and steps must be queued before Run or from within a
 * step.
 */
#include "support/shell_fixture.h"
#include "support/md_util.h"
#include "support/temp_dir.h"

#include "app/app.h"
#include "ui/console.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::deque<std::function<void()>> g_steps;
// The headless console that does the real work; ScriptedConsole sets it before the scripted
// functions can be called.
const Console* g_base = nullptr;
Console g_console{};
int g_idle_ends = 0;

// The program waits and nothing is queued: the next step, or the end of a used-up script.
void StepIfIdle() {
    // Keys already queued go first: after a step that typed three keys, the next step waits until
    // all three have been read and so sees their effect.
    if (headless_pending() > 0) return;
    if (!g_steps.empty()) {
        // Taken out of the queue before it runs, so that a step may itself call Then, and
        // StepsLeft no longer counts it.
        std::function<void()> step = std::move(g_steps.front());
        g_steps.pop_front();
        step();
        return;
    }
    // Only the first idle wait reports the failure; the later ones would just repeat it.
    if (g_idle_ends++ == 0)
        ADD_FAILURE() << "the script is used up while the program waits:\n" << Screen();
    // Idle waits 1 to 40 each send Esc to back the program out of its windows. From the 41st on
    // the program is ended, so one that ignores Esc cannot hang the test run.
    if (g_idle_ends > 40) ExitWithText("");
    headless_key(KEY_ESC);
}

int ScriptedWait(int ms, int want) {
    // The step comes before the real wait, so keys it queues can end that same wait.
    StepIfIdle();
    return g_base->wait(ms, want);
}

int ScriptedReadKey(bool wait) {
    // A mere poll for a key does not use up a step; only a blocking read does.
    if (wait) StepIfIdle();
    return g_base->read_key(wait);
}

// Cuts n cells from a UTF-8 row, counting one code point as one cell. From "Größe", column 2 and
// length 2 give "öß", which is four bytes. The 80 blanks added fill up short rows.
std::string Utf8Cells(const std::string& row, int col, int n) {
    const std::string r = row + std::string(80, ' ');
    std::string out;
    int cp = 0;
    for (size_t i = 0; i < r.size(); ++cp) {
        const unsigned char b = static_cast<unsigned char>(r[i]);
        // The lead byte tells the length of the character, so the row must be valid UTF-8.
        const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (cp >= col && cp < col + n) out += r.substr(i, len);
        i += len;
    }
    return out;
}

} // namespace

std::string Screen() {
    return headless_text();
}
std::string Row(int row) {
    return headless_row(row);
}
std::string Cells(int row, int col, int n) {
    return Utf8Cells(headless_row(row), col, n);
}
bool OnScreen(const std::string& text) {
    return headless_text().find(text) != std::string::npos;
}
int Attr(int row, int col) {
    // The attribute is the second byte of the cell: 0x1F41 gives 0x1F.
    return (headless_cell(row, col) >> 8) & 0xFF;
}

std::string Shot() {
    std::string out;
    for (int r = 0; r < 25; ++r) {
        // The clock in the last five cells of row 0 is left out, or two shots of the same screen
        // could differ.
        std::string line = r == 0 ? Utf8Cells(Row(0), 0, 75) : Row(r);
        out += line + "\n";
    }
    const std::string attrs = headless_attrs();
    size_t first_end = attrs.find('\n');
    // Row 0 of the attributes without the clock's five cells (two hex digits each).
    out += attrs.substr(0, 75 * 2) + attrs.substr(first_end);
    return out;
}

void Keys(const char* utf8) {
    headless_keys(utf8);
}
void Key(int code) {
    headless_key(code);
}

namespace {

// One working directory for every test of the process, emptied before each: the store keeps the
// directory of its logs from its first initialisation for the life of the process.

// Failures reported while the program runs would go into the captured standard output; they are
// held back and printed once the capture has ended.
bool g_holding = false;
std::vector<testing::TestPartResult> g_held;

// Wraps the default result printer and passes events on at once, except for results that arrive
// while g_holding is set. Those are only printed later; the test framework still counts them.
class HoldingPrinter : public testing::TestEventListener {
  public:
    explicit HoldingPrinter(testing::TestEventListener* inner) : inner_(inner) {}
    ~HoldingPrinter() override { delete inner_; }
    void OnTestProgramStart(const testing::UnitTest& u) override { inner_->OnTestProgramStart(u); }
    void OnTestIterationStart(const testing::UnitTest& u, int i) override {
        inner_->OnTestIterationStart(u, i);
    }
    void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override {
        inner_->OnEnvironmentsSetUpStart(u);
    }
    void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override {
        inner_->OnEnvironmentsSetUpEnd(u);
    }
    void OnTestSuiteStart(const testing::TestSuite& s) override { inner_->OnTestSuiteStart(s); }
    void OnTestStart(const testing::TestInfo& t) override { inner_->OnTestStart(t); }
    void OnTestPartResult(const testing::TestPartResult& r) override {
        if (g_holding)
            g_held.push_back(r);
        else
            inner_->OnTestPartResult(r);
    }
    void OnTestEnd(const testing::TestInfo& t) override { inner_->OnTestEnd(t); }
    void OnTestSuiteEnd(const testing::TestSuite& s) override { inner_->OnTestSuiteEnd(s); }
    void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override {
        inner_->OnEnvironmentsTearDownStart(u);
    }
    void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override {
        inner_->OnEnvironmentsTearDownEnd(u);
    }
    void OnTestIterationEnd(const testing::UnitTest& u, int i) override {
        inner_->OnTestIterationEnd(u, i);
    }
    void OnTestProgramEnd(const testing::UnitTest& u) override { inner_->OnTestProgramEnd(u); }

    static void Install() {
        static bool done = false;
        if (done) return;
        done = true;
        testing::TestEventListeners& l = testing::UnitTest::GetInstance()->listeners();
        // Release hands over ownership, and the wrapper's destructor deletes the printer. If the
        // default printer is gone already, nothing is wrapped and nothing added.
        testing::TestEventListener* inner = l.Release(l.default_result_printer());
        if (inner) l.Append(new HoldingPrinter(inner));
    }
    static void Flush() {
        std::vector<testing::TestPartResult> held;
        held.swap(g_held);
        for (const auto& r : held)
            std::printf("%s:%d: %s\n%s\n", r.file_name() ? r.file_name() : "?", r.line_number(),
                        r.failed() ? "Failure" : "Note", r.message());
        std::fflush(stdout);
    }

  private:
    testing::TestEventListener* inner_;
};

// One directory for the whole run: emptied before and after every test.
TempDir& Root() {
    static TempDir root("shell");
    return root;
}

} // namespace

void ShellTest::SetUp() {
    before_ = fs::current_path();
    dir = Root().path();
    Root().Empty();
    fs::current_path(dir);
    g_steps.clear();
    g_idle_ends = 0;
}

void ShellTest::TearDown() {
    // Leaves the directory before emptying it.
    fs::current_path(before_);
    Root().Empty();
}

// The step runs later, during Run, so whatever it captures by reference must still exist then.
void Then(std::function<void()> step) {
    g_steps.push_back(std::move(step));
}

int StepsLeft() {
    return static_cast<int>(g_steps.size());
}

const Console* ScriptedConsole(int lines, bool colour) {
    headless_install(lines, colour, 3);
    g_base = console_current();
    // Works on a copy, so that all but the name and the two replaced functions stays as in the
    // headless console, and g_base still leads to the originals without calling itself.
    g_console = *g_base;
    g_console.name = "scripted";
    g_console.wait = ScriptedWait;
    g_console.read_key = ScriptedReadKey;
    g_idle_ends = 0;
    return &g_console;
}

namespace {

void SettingsNoticeStep() {
    Then([] {
        // If the text is missing, the assertion leaves the step without pressing Enter.
        ASSERT_TRUE(OnScreen("Ini-Datei nicht vorhanden, verwende Standardwerte!")) << Screen();
        Key(KEY_ENTER);
    });
}

} // namespace

// The database exists once fill has run, so the program will not ask to create it and only the
// settings notice needs a step. Call this before queuing further steps, as the notice comes first.
void ShellTest::Seeded(const std::function<void()>& fill) {
    WithDatabase(fill);
    SettingsNoticeStep();
}

void ShellTest::RunProgram() {
    const ProgramRun r = Run();
    // The program's normal end returns 1, not 0.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.steps_left, 0);
}

void ShellTest::FirstStartSteps() {
    SettingsNoticeStep();
    Then([] {
        ASSERT_TRUE(OnScreen("Datei ist nicht vorhanden. Neu anlegen?")) << Screen();
        Key(KEY_ENTER); // the focus is on "Ja"
    });
}

ProgramRun ShellTest::Run(const std::vector<std::string>& args, int lines, bool colour) {
    const Console* console = ScriptedConsole(lines, colour);
    // The pointers lead into args, which outlives the call. The closing null is not counted: one
    // argument makes three entries and a count of 2.
    std::vector<const char*> argv{"gartling"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);
    HoldingPrinter::Install();
    testing::internal::CaptureStdout();
    g_holding = true;
    const int status = GartlingMain(static_cast<int>(argv.size()) - 1, argv.data(), console);
    // Holding ends and the capture is fetched before Flush prints; otherwise the failures would
    // land in the captured output. The steps left are counted before the queue is cleared for the
    // next run.
    g_holding = false;
    ProgramRun run{status, testing::internal::GetCapturedStdout(),
                   static_cast<int>(g_steps.size())};
    HoldingPrinter::Flush();
    g_steps.clear();
    return run;
}

std::vector<std::string> ShellTest::Entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Directory order is not defined, so the names are sorted to make comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}
