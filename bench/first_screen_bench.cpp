// Bytes of the first screen: everything the program writes to its terminal from the start until
// the first complete main screen, beside the least bytes for that screen alone.
//
// The program runs in a fresh process (this binary again, with --first-screen-child) on the
// terminal console, through a pseudo-terminal of 80 x 25, over a database and settings file made
// beforehand, so the start shows no message. When the event loop first waits for input the
// child sends the cells of its screen and the place of its cursor on another descriptor and ends
// without a word to the terminal; the parent has read every byte the terminal got before that. The
// least bytes are those of a terminal that shows nothing known (bench/least_bytes.h, as the desktop
// benchmark counts them), so the setup of the terminal counts against the program.
#include "app/app.h"
#include "records/database.h"
#include "records/messages.h"
#include "ui/console.h"
#include "ui/desktop.h"

#include "bench/least_bytes.h"

#include "bench/bench_support.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 25;
constexpr size_t kCells = kLines * 80;

using bench_support::kAgree;

// A database in dir/daten made by the program's own open, and a settings file beside it.
struct Fixture {
    fs::path dir;
    Fixture() {
        char tmpl[] = "/tmp/gartling-first-screen-XXXXXX";
        dir = mkdtemp(tmpl);
        const fs::path before = fs::current_path();
        fs::current_path(dir);
        const MessageFunctions* was = MessagesInstall(&kAgree);
        DbInitialise();
        DbOpen("");
        DbClose();
        MessagesInstall(was);
        std::ofstream("gartling.ini") << "DosDisk=C:\nWorkDir=./Daten\nDatDir=x\n";
        fs::current_path(before);
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};


// ---- the child: the program up to its main screen ----

constexpr int kFrameFd = 3;
constexpr size_t kFrameBytes = kCells * 2 + 3; // the cells, then cursor row, column and kind
int g_cursor_row = -1, g_cursor_col = -1;

// The place the desktop gives the terminal's cursor at each flush.
void RememberCursor(int row, int col) {
    g_cursor_row = row;
    g_cursor_col = col;
    console_tty.show(row, col);
}

// The first wait for input: every event is handled and the screen flushed. The cells go to the
// parent; the process ends without giving the terminal back, which would add bytes of its own.
int StopAtMainScreen(int, int) {
    uint16_t cells[kCells];
    ScrArgs a{};
    a.scr_data = cells;
    a.scr_times = static_cast<int>(kCells);
    desktop(SCR, SCR_READ, &a);
    DeskRecord desk{};
    desktop(DESK, DESK_QUERY, &desk);
    unsigned char bytes[kFrameBytes];
    for (size_t i = 0; i < kCells; ++i) {
        bytes[2 * i] = static_cast<unsigned char>(cells[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(cells[i] >> 8);
    }
    bytes[kCells * 2] = static_cast<unsigned char>(g_cursor_row);
    bytes[kCells * 2 + 1] = static_cast<unsigned char>(g_cursor_col);
    bytes[kCells * 2 + 2] = static_cast<unsigned char>(desk.cursor_kind);
    const ssize_t n = write(kFrameFd, bytes, sizeof bytes);
    std::_Exit(n == static_cast<ssize_t>(sizeof bytes) ? 0 : 3);
}

int ChildMain(const char* dir) {
    if (chdir(dir) != 0) return 2;
    static Console stopping = console_tty;
    stopping.wait = StopAtMainScreen;
    stopping.show = RememberCursor;
    const char* argv[] = {"gartling", nullptr};
    return GartlingMain(1, argv, &stopping);
}

struct Run {
    std::string bytes;          // what the terminal got
    least_bytes::Screen frame;  // the screen at the first wait; empty when the child failed
    least_bytes::Cursor cursor; // row -1: hidden
};

Run RunChild(const Fixture& data) {
    Run run;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
    winsize ws{};
    ws.ws_row = kLines;
    ws.ws_col = 80;
    ioctl(master, TIOCSWINSZ, &ws);
    const std::string slave_name = ptsname(master);
    int frame_pipe[2];
    if (pipe(frame_pipe) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int slave = open(slave_name.c_str(), O_RDWR); // the controlling terminal
        if (slave < 0) std::_Exit(2);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        if (slave > 2) close(slave);
        close(master);
        close(frame_pipe[0]);
        if (frame_pipe[1] != kFrameFd) {
            dup2(frame_pipe[1], kFrameFd);
            close(frame_pipe[1]);
        }
        setenv("TERM", "xterm-256color", 1);
        unsetenv("NO_COLOR");
        execl(bench_support::Self().c_str(), bench_support::Self().c_str(), "--first-screen-child", data.dir.c_str(), nullptr);
        std::_Exit(127);
    }
    close(frame_pipe[1]);
    std::string frame;
    bool tty_open = true, frame_open = true;
    char buf[8192];
    while (tty_open || frame_open) {
        pollfd pf[2] = {{tty_open ? master : -1, POLLIN, 0},
                        {frame_open ? frame_pipe[0] : -1, POLLIN, 0}};
        if (poll(pf, 2, 10000) <= 0) break; // a child that hangs: no figures
        if (pf[0].revents) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0)
                run.bytes.append(buf, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                tty_open = false; // EIO: the child and its terminal are gone
        }
        if (pf[1].revents) {
            const ssize_t n = read(frame_pipe[0], buf, sizeof buf);
            if (n > 0)
                frame.append(buf, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                frame_open = false;
        }
    }
    close(frame_pipe[0]);
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && frame.size() == kFrameBytes) {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(frame[i]); };
        run.frame.resize(kCells);
        for (size_t i = 0; i < kCells; ++i)
            run.frame[i] = static_cast<uint16_t>(byte(2 * i) | byte(2 * i + 1) << 8);
        if (byte(kCells * 2 + 2) != CURSOR_HIDDEN && byte(kCells * 2) < kLines &&
            byte(kCells * 2 + 1) < 80)
            run.cursor = least_bytes::Cursor{byte(kCells * 2), byte(kCells * 2 + 1)};
    }
    return run;
}

// The main screen is there: the title box and the hint on the status line.
bool MainScreen(const least_bytes::Screen& frame) {
    std::string text;
    for (uint16_t cell : frame)
        text += static_cast<char>(cell & 0xFF);
    return text.find("GARTLING - Version 1.0") != std::string::npos &&
           text.find("F1 Hilfe, ESC Ende") != std::string::npos;
}

void BM_FirstScreenBytes(benchmark::State& state) {
    static Fixture data;
    size_t bytes = 0, least = 0;
    for (auto _ : state) {
        const Run run = RunChild(data);
        if (run.frame.empty() || !MainScreen(run.frame)) {
            state.SkipWithError("the program did not reach its main screen");
            return;
        }
        bytes = run.bytes.size();
        least = least_bytes::minimum(run.frame, run.frame, false, {}, run.cursor);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["minimum"] = static_cast<double>(least);
    state.counters["x_minimum"] = static_cast<double>(bytes) / static_cast<double>(least);
}
BENCHMARK(BM_FirstScreenBytes)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return bench_support::MainWithChild(argc, argv, "--first-screen-child", ChildMain);
}
