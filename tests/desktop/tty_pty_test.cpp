// The terminal console on a real pseudo-terminal: a child process runs the desktop with the
// pseudo-terminal as its controlling terminal and reports what it reads through a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "ui/console.h"
#include "ui/desktop.h"

namespace {

// Child: read keys and mouse events like the event loop does, report each as a line.
[[noreturn]] void child(int report) {
    // The terminal console has to be installed before the first desktop call, which goes through
    // it.
    console_install(&console_tty);
    DeskRecord d{};
    d.mouse = 1;
    d.dclick_time = 500;
    if (const char* l = std::getenv("TEST_DESK_LINES")) d.desk_lines = std::atoi(l);
    // Opening writes the actual settings back into d, so the line reported next can differ from
    // the request: mouse goes in as 1 and the tests expect 3.
    desktop(DESK, DESK_OPEN, &d);
    char line[96];
    int n = std::snprintf(line, sizeof line, "open %d %d %d\n", d.desk_lines, d.colour, d.mouse);
    // The child leaves through _exit so that it does not run the exit handlers or flush the stdio
    // buffers it inherited from the test process.
    if (write(report, line, static_cast<size_t>(n)) < 0) _exit(3);
    for (;;) {
        MouseRecord m{};
        // Each event restarts the loop, so the wait at the bottom is reached only when neither a
        // mouse event nor a key was there to read.
        if (desktop(MOU, MOU_READ, &m)) {
            n = std::snprintf(line, sizeof line, "M %d %d %d%d%d %d\n", m.row, m.col, m.button1,
                              m.button2, m.button3, m.kind);
            if (write(report, line, static_cast<size_t>(n)) < 0) _exit(3);
            continue;
        }
        int k[2] = {0, 0};
        if (desktop(KB, KB_READ, k)) {
            if (k[0] == 'q') break;
            if (k[0] == '!') desktop(SCR, 99, nullptr); // a programming error: fatal
            n = std::snprintf(line, sizeof line, "K %04X\n", k[0]);
            if (write(report, line, static_cast<size_t>(n)) < 0) _exit(3);
            continue;
        }
        int ms[1] = {50};
        desktop(WAIT, 0, ms);
    }
    // The desktop is closed before the process ends, because _exit would not run any cleanup that
    // restores the terminal.
    desktop(DESK, DESK_CLOSE, nullptr);
    _exit(0);
}

struct Pty : ::testing::Test {
    // -1 means "not open" for the descriptors and "no child to reap" for pid; TearDown relies on
    // it.
    int master = -1;
    int report = -1;
    pid_t pid = -1;
    std::string screen;  // everything the child wrote to the terminal
    std::string reports; // lines from the child
    termios before{};

    void start(const char* escdelay = nullptr, int rows = 25, int cols = 80,
               const char* lines = nullptr) {
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        // Size and original settings are dealt with before the fork, so the child sees the right
        // size from the start and cannot have changed what is saved in before.
        ioctl(master, TIOCSWINSZ, &ws);
        tcgetattr(master, &before);
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        // ptsname may return a static buffer, so the name is copied at once.
        std::string slave = ptsname(master);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(pipefd[0]);
            // Only a session leader without a controlling terminal can take one with TIOCSCTTY,
            // hence the new session before the slave is opened.
            setsid();
            int s = open(slave.c_str(), O_RDWR);
            if (s < 0) _exit(2);
            ioctl(s, TIOCSCTTY, 0);
            dup2(s, 0);
            dup2(s, 1);
            dup2(s, 2);
            // The environment is changed in the child only, so one test's values do not reach the
            // next. NO_COLOR and TERM are fixed to make the result independent of the caller's
            // environment.
            if (escdelay) setenv("ESCDELAY", escdelay, 1);
            if (lines) setenv("TEST_DESK_LINES", lines, 1);
            unsetenv("NO_COLOR");
            setenv("TERM", "xterm", 1);
            child(pipefd[1]);
        }
        // While the parent kept its copy of the write end open, the pipe would never report a
        // hang-up after the child's end.
        close(pipefd[1]);
        report = pipefd[0];
    }

    // Drains the terminal and collects reports until `want` is in the reports (or the time ends).
    bool until(const std::string& want, int ms = 3000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Reports are not consumed by a match: the search covers everything since start, so a line
        // that was already reported is found at once.
        while (reports.find(want) == std::string::npos) {
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            end - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0) return false;
            if (!pump(left)) return reports.find(want) != std::string::npos;
        }
        return true;
    }
    // One round of reading; false when both ends are closed.
    bool pump(int ms) {
        // Both descriptors are read in every round, since a child that nobody drains would block
        // as soon as the terminal's buffer is full. A timeout counts as "still open"; a round that
        // read nothing and saw a hang-up returns false.
        pollfd pf[2] = {{master, POLLIN, 0}, {report, POLLIN, 0}};
        if (poll(pf, 2, ms) <= 0) return true;
        char buf[4096];
        bool open = false;
        if (pf[0].revents & POLLIN) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) screen.append(buf, static_cast<size_t>(n)), open = true;
        }
        if (pf[1].revents & POLLIN) {
            ssize_t n = read(report, buf, sizeof buf);
            if (n > 0) reports.append(buf, static_cast<size_t>(n)), open = true;
        }
        return open || !((pf[0].revents | pf[1].revents) & POLLHUP);
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Waits up to 5 s for the child to end, draining what it writes; its wait status.
    int finish() {
        // A timeout returns -1 and leaves pid set, so that TearDown kills the child.
        int status = -1;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            pump(10);
            if (waitpid(pid, &status, WNOHANG) == pid) {
                // The child has been reaped and its number may be reused, so TearDown must not
                // signal it.
                pid = -1;
                // The last output, such as the restoring sequences or a fatal message, can still
                // be buffered after the child's end; it is read until nothing is pending.
                while (pump(20)) {
                    pollfd pf[2] = {{master, POLLIN, 0}, {report, POLLIN, 0}};
                    if (poll(pf, 2, 0) <= 0 || !((pf[0].revents | pf[1].revents) & POLLIN)) break;
                }
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }
    void TearDown() override {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (report >= 0) close(report);
    }
    void expect_restored() {
        // Reads the settings through the master, so it has to run before TearDown closes it.
        termios now{};
        ASSERT_EQ(tcgetattr(master, &now), 0);
        EXPECT_TRUE(now.c_lflag & ECHO);
        EXPECT_TRUE(now.c_lflag & ICANON);
        EXPECT_TRUE(now.c_lflag & ISIG);
        EXPECT_EQ(now.c_lflag, before.c_lflag);
        EXPECT_EQ(now.c_iflag, before.c_iflag);
        EXPECT_NE(screen.rfind("\x1b[?1049l"), std::string::npos) << "alternate screen left";
    }
};

TEST_F(Pty, KeysSplitAcrossReadsAndLoneEsc) {
    start();
    ASSERT_TRUE(until("open 25 1 3\n"));
    // 1049 switches to the alternate screen, 1006 turns on the SGR form of mouse reports that the
    // mouse tests type in.
    EXPECT_NE(screen.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(screen.find("\x1b[?1006h"), std::string::npos);
    // F5 arrives as ESC [ 1 5 ~. The 5 ms pause splits it over two reads but is too short for the
    // ESC to be taken as a key of its own.
    type("\x1b[1");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    type("5~");
    EXPECT_TRUE(until("K 103F\n")); // F5 from two reads
    type("\x1b");
    EXPECT_TRUE(until("K 001B\n")); // lone ESC after the delay
    // ESC directly followed by x is Alt+X, reported as 0x1000 plus scan code 0x2D.
    type("\x1bx");
    EXPECT_TRUE(until("K 102D\n"));
    // These two bytes are the UTF-8 form of ä, which is 0x84 in code page 850.
    type("\xc3\xa4");
    EXPECT_TRUE(until("K 0084\n"));
    type("\x03\x1a");
    EXPECT_TRUE(until("K 0003\nK 001A\n")); // Ctrl+C and Ctrl+Z reach the program
    type("q");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_restored();
}

TEST_F(Pty, EscDelayFromTheEnvironment) {
    start("400");
    ASSERT_TRUE(until("open"));
    type("\x1b");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    type("x"); // within the long delay: Alt+X, not ESC and x
    EXPECT_TRUE(until("K 102D\n"));
    EXPECT_EQ(reports.find("K 001B"), std::string::npos);
    type("q");
    finish();
}

TEST_F(Pty, MouseClicksAndDoubleClick) {
    start();
    ASSERT_TRUE(until("open"));
    // Mouse reports count from 1 and give the column first, so 11;6 is row 5, column 10. M is a
    // press and m a release; the second press falls within the 500 ms set by the child and is
    // reported with kind 2.
    type("\x1b[<0;11;6M\x1b[<0;11;6m\x1b[<0;11;6M\x1b[<0;11;6m");
    EXPECT_TRUE(until("M 5 10 100 0\nM 5 10 000 0\nM 5 10 100 2\nM 5 10 000 0\n"));
    type("\x1b[<2;80;25M");
    EXPECT_TRUE(until("M 24 79 010 0\n"));
    type("\x1b[<2;80;25m\x1b[<65;1;1M"); // wheel down is the down key
    EXPECT_TRUE(until("K 1050\n"));
    type("q");
    finish();
}

TEST_F(Pty, FatalAssertionRestoresTheTerminal) {
    start();
    ASSERT_TRUE(until("open"));
    type("!");
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    expect_restored();
    EXPECT_NE(screen.find("desktop: assertion failed: opt >= SCR_BEGIN && opt <= SCR_END"),
              std::string::npos);
    // The message comes after the terminal was given back.
    EXPECT_LT(screen.rfind("\x1b[?1049l"), screen.find("desktop: assertion failed"));
}

TEST_F(Pty, SignalRestoresTheTerminal) {
    start();
    ASSERT_TRUE(until("open"));
    kill(pid, SIGTERM);
    int status = finish();
    // The parent must see a death by SIGTERM and not an ordinary exit, although the terminal is
    // restored first.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    expect_restored();
}

TEST_F(Pty, TooSmallTerminalIsRefused) {
    // One row short of the 25 that are needed.
    start(nullptr, 24, 80);
    int status = finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(screen.find("Das Terminal ist zu klein (80 × 24 Zeichen)"), std::string::npos);
    EXPECT_EQ(screen.find("\x1b[?1049h"), std::string::npos) << "screen untouched";
}

TEST_F(Pty, LineCountFromTheTerminalHeight) {
    // Without a request 25 lines are used. Otherwise the height decides: a request for 43 on 60
    // rows gives 50, and a request for 50 gives 43 on 45 rows and 25 on 30 rows.
    struct Case {
        int rows;
        const char* request;
        const char* expect;
    } cases[] = {{60, nullptr, "open 25 "},
                 {60, "43", "open 50 "},
                 {45, "50", "open 43 "},
                 {30, "50", "open 25 "}};
    for (const Case& c : cases) {
        start(nullptr, c.rows, 120, c.request);
        EXPECT_TRUE(until(c.expect)) << c.rows << " rows: " << reports;
        type("q");
        EXPECT_TRUE(WIFEXITED(finish()));
        TearDown();
        // gtest calls TearDown once more at the end; the reset keeps it from closing the same
        // descriptors twice. The texts are cleared because until would otherwise match the
        // previous case.
        master = report = pid = -1;
        screen.clear();
        reports.clear();
    }
}

} // namespace
