// Terminal output size and key-to-flush time of the desktop.
//
// Bytes: what the differential encoder sends for one changed cell, one changed line, a framed
// dialog appearing on a filled desktop and a full repaint, beside the least bytes that can
// express the change (cursor moves, the changed characters and their colours, the visible cursor
// put to its place) and beside a full redraw (every cell with its position and colours). Time: from key bytes arriving to the end of
// the resulting flush, in process and through a real pseudo-terminal.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ui/console.h"
#include "ui/console_headless.h"
#include "ui/console_tty.h"
#include "ui/cp850.h"
#include "ui/desktop.h"

#include "bench/least_bytes.h"

namespace {

using least_bytes::cup_len;
using least_bytes::glyph_len;
using least_bytes::minimum;
using least_bytes::Screen;

// Every cell sent with its position and full colours.
size_t full_redraw(const Screen& after) {
    size_t n = 0;
    for (size_t i = 0; i < after.size(); ++i) {
        std::string s;
        tty_sgr(-1, after[i] >> 8, true, s);
        n += cup_len(static_cast<int>(i / 80), static_cast<int>(i % 80)) + s.size() +
             glyph_len(after[i]);
    }
    return n;
}

Screen desktop_screen() {
    Screen s(25 * 80, 0x17B1);
    for (int c = 0; c < 80; ++c)
        s[static_cast<size_t>(c)] = 0x7020; // menu bar
    const char* menu = " Datei  Neu  Bearbeiten  Definieren  Auswerten  Extra  Fenster  Hilfe";
    for (int c = 0; menu[c]; ++c)
        s[static_cast<size_t>(c)] = static_cast<uint16_t>(0x7000 | menu[c]);
    for (int c = 0; c < 80; ++c)
        s[static_cast<size_t>(24 * 80 + c)] = 0x3020; // status line
    return s;
}

void dialog(Screen& s, int r1, int c1, int r2, int c2) {
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) {
            uint16_t ch = ' ';
            if (r == r1 || r == r2) ch = 0xCD;
            if (c == c1 || c == c2) ch = 0xBA;
            if (r == r1 && c == c1) ch = 0xC9;
            if (r == r1 && c == c2) ch = 0xBB;
            if (r == r2 && c == c1) ch = 0xC8;
            if (r == r2 && c == c2) ch = 0xBC;
            s[static_cast<size_t>(r * 80 + c)] = static_cast<uint16_t>(0x1F00 | ch);
        }
    const std::string title = utf8_to_cp850(" Düngung bearbeiten ");
    for (size_t i = 0; i < title.size(); ++i)
        s[static_cast<size_t>(r1 * 80 + c1 + 3 + static_cast<int>(i))] =
            static_cast<uint16_t>(0x1E00 | static_cast<uint8_t>(title[i]));
    const std::string label = utf8_to_cp850("Gartling:  [____________]   Menge: [______]");
    for (size_t i = 0; i < label.size(); ++i)
        s[static_cast<size_t>((r1 + 2) * 80 + c1 + 2 + static_cast<int>(i))] =
            static_cast<uint16_t>(0x1F00 | static_cast<uint8_t>(label[i]));
}

// Encodes `after` over a terminal that shows `before` (or nothing known) with the cursor hidden
// or visible; returns bytes sent for the change alone.
size_t encoded(const Screen& before, const Screen& after, bool known, int kind, int row, int col) {
    TtyScreen s;
    tty_screen_reset(&s, 25, true);
    std::string out;
    if (known) {
        tty_encode(&s, before.data(), row, col, kind, out);
        out.clear();
    }
    tty_encode(&s, after.data(), row, col, kind, out);
    return out.size();
}

void report(benchmark::State& state, const Screen& before, const Screen& after, bool known,
            int kind) {
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = encoded(before, after, known, kind, 10, 30);
        benchmark::DoNotOptimize(bytes);
    }
    // A visible cursor stays at (10, 30); a hidden one is wherever the last write left it.
    const least_bytes::Cursor place =
        kind != CURSOR_HIDDEN ? least_bytes::Cursor{10, 30} : least_bytes::Cursor{};
    const size_t min = minimum(before, after, known, known ? place : least_bytes::Cursor{}, place);
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["minimum"] = static_cast<double>(min);
    state.counters["full_redraw"] = static_cast<double>(full_redraw(after));
    state.counters["x_minimum"] = static_cast<double>(bytes) / static_cast<double>(min);
}

void BM_OneCell(benchmark::State& state) {
    Screen a = desktop_screen(), b = a;
    b[12 * 80 + 40] = 0x4E41;
    report(state, a, b, true, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_OneCell)->Arg(CURSOR_HIDDEN)->Arg(CURSOR_NORMAL)->ArgName("cursor");

void BM_OneLine(benchmark::State& state) {
    Screen a = desktop_screen(), b = a;
    const char* text = " Moment bitte...";
    for (int c = 0; c < 80; ++c)
        b[static_cast<size_t>(24 * 80 + c)] =
            static_cast<uint16_t>(0x3000 | (c < 16 ? text[c] : ' '));
    for (int c = 16; c < 80; ++c)
        b[static_cast<size_t>(24 * 80 + c)] = 0x3000 | ('.' + c % 3);
    report(state, a, b, true, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_OneLine)->Arg(CURSOR_HIDDEN)->Arg(CURSOR_NORMAL)->ArgName("cursor");

void BM_DialogAppears(benchmark::State& state) {
    Screen a = desktop_screen(), b = a;
    dialog(b, 5, 10, 15, 69);
    report(state, a, b, true, CURSOR_NORMAL);
}
BENCHMARK(BM_DialogAppears);

void BM_FullRepaint(benchmark::State& state) {
    Screen a = desktop_screen(), b = a;
    dialog(b, 5, 10, 15, 69);
    report(state, a, b, false, CURSOR_NORMAL);
}
BENCHMARK(BM_FullRepaint);

// In process: key bytes decoded, the key read through the desktop, a line redrawn, flushed and
// encoded for the terminal.
void BM_KeyToFlushInProcess(benchmark::State& state) {
    headless_install();
    DeskRecord d{};
    d.dclick_time = 500;
    desktop(DESK, DESK_OPEN, &d);
    Screen shown(25 * 80, 0x0720);
    TtyScreen tty;
    tty_screen_reset(&tty, 25, true);
    std::string out;
    const unsigned char keys[2][6] = {{0x1b, '[', '1', '5', '~', 0}, {0x1b, 'O', 'P', 0, 0, 0}};
    int i = 0;
    for (auto _ : state) {
        const unsigned char* k = keys[i & 1];
        TtyEvent e = tty_decode(k, (i & 1) ? 3 : 5, false);
        headless_key(e.key);
        int kb[2] = {0, 0};
        desktop(KB, KB_READ, kb);
        char line[40];
        std::snprintf(line, sizeof line, "Taste: 0x%04X", kb[0]);
        ScrArgs a{};
        a.scr_row1 = 3, a.scr_col1 = 4, a.scr_data = line, a.cell = 0x1F00;
        desktop(SCR, SCR_WRITE_STR, &a);
        desktop(SCR, SCR_FLUSH, nullptr);
        for (int r = 0; r < 25; ++r)
            for (int c = 0; c < 80; ++c)
                shown[static_cast<size_t>(r * 80 + c)] = headless_cell(r, c);
        out.clear();
        tty_encode(&tty, shown.data(), 3, 20, CURSOR_NORMAL, out);
        benchmark::DoNotOptimize(out.data());
        ++i;
    }
    desktop(DESK, DESK_CLOSE, nullptr);
}
BENCHMARK(BM_KeyToFlushInProcess);

// Through a pseudo-terminal: the child runs the desktop on the terminal console; the parent
// types a key and waits for the flush it causes.
int child_loop() {
    console_install(&console_tty);
    DeskRecord d{};
    d.dclick_time = 500;
    desktop(DESK, DESK_OPEN, &d);
    ScrArgs cur{};
    cur.selector = CURSOR_HIDDEN;
    desktop(SCR, SCR_CURSOR, &cur);
    desktop(SCR, SCR_FLUSH, nullptr);
    for (;;) {
        int kb[2] = {0, 1};
        if (!desktop(KB, KB_READ, kb)) return 1; // the terminal console only ends so on hangup
        if (kb[0] == 'q') break;
        char line[2] = {static_cast<char>(kb[0]), 0};
        ScrArgs a{};
        a.scr_row1 = 3, a.scr_col1 = 4, a.scr_data = line, a.cell = 0x1F00;
        desktop(SCR, SCR_WRITE_STR, &a);
        desktop(SCR, SCR_FLUSH, nullptr);
    }
    desktop(DESK, DESK_CLOSE, nullptr);
    return 0;
}

void BM_KeyToFlushPty(benchmark::State& state) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ioctl(master, TIOCSWINSZ, &ws);
    const char* slave_name = ptsname(master);
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int slave = open(slave_name, O_RDWR); // becomes the controlling terminal
        if (slave < 0) _exit(2);
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        close(master);
        _exit(child_loop());
    }
    auto drain = [&](char want, int timeout_ms) {
        char buf[4096];
        for (;;) {
            pollfd pf{master, POLLIN, 0};
            if (poll(&pf, 1, timeout_ms) <= 0) return false;
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return false;
            if (want && std::memchr(buf, want, static_cast<size_t>(n))) return true;
        }
    };
    drain(0, 300); // the first paint
    const char keys[] = "xy";
    int i = 0;
    for (auto _ : state) {
        char k = keys[i++ & 1];
        if (write(master, &k, 1) != 1 || !drain(k, 2000)) {
            state.SkipWithError("no flush seen");
            break;
        }
    }
    const char q = 'q';
    if (write(master, &q, 1) == 1) drain(0, 300);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
}
BENCHMARK(BM_KeyToFlushPty)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
