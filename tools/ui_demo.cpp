// Tries the terminal layer by hand: a framed box, the last key and the last mouse event.
// Usage: ui-demo [25|43|50]; ESC ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/cp850.h"
#include "ui/desktop.h"

namespace {

void text(int row, int col, const std::string& cp850, int attr) {
    ScrArgs a{};
    a.scr_row1 = row;
    a.scr_col1 = col;
    a.scr_data = const_cast<char*>(cp850.c_str());
    a.cell = attr << 8;
    desktop(SCR, SCR_WRITE_STR, &a);
}

void fill(int r1, int c1, int r2, int c2, int ch, int attr) {
    ScrArgs a{};
    a.scr_row1 = r1, a.scr_col1 = c1, a.scr_row2 = r2, a.scr_col2 = c2;
    a.cell = (attr << 8) | ch;
    desktop(SCR, SCR_FILL, &a);
}

// Single frame: corners and lines of code page 850.
void frame(int r1, int c1, int r2, int c2, int attr) {
    fill(r1, c1, r2, c2, ' ', attr);
    fill(r1, c1 + 1, r1, c2 - 1, 0xC4, attr);
    fill(r2, c1 + 1, r2, c2 - 1, 0xC4, attr);
    fill(r1 + 1, c1, r2 - 1, c1, 0xB3, attr);
    fill(r1 + 1, c2, r2 - 1, c2, 0xB3, attr);
    fill(r1, c1, r1, c1, 0xDA, attr);
    fill(r1, c2, r1, c2, 0xBF, attr);
    fill(r2, c1, r2, c1, 0xC0, attr);
    fill(r2, c2, r2, c2, 0xD9, attr);
}

void line(int row, const char* fmt, int a, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0) {
    char buf[80];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d, e, f);
    std::string s = buf;
    s.resize(50, ' ');
    text(row, 4, s, 0x1F);
}

} // namespace

int main(int argc, char** argv) {
    DeskRecord desk{};
    desk.desk_lines = argc > 1 ? std::atoi(argv[1]) : 0;
    if (desk.desk_lines != 0 && desk.desk_lines != 25 && desk.desk_lines != 43 &&
        desk.desk_lines != 50) {
        std::fprintf(stderr, "Aufruf: ui-demo [25|43|50]\n");
        return 1;
    }
    desk.mouse = 1;
    desk.dclick_time = 500;
    desktop(DESK, DESK_OPEN, &desk);

    fill(0, 0, desk.desk_lines - 1, 79, 0xB1, 0x17);
    frame(1, 2, 7, 56, 0x1F);
    text(2, 4, utf8_to_cp850("Düngung Größe Maßnahme"), 0x1E);
    line(3, "Taste: 0x%04X", 0);
    line(4, "Maus: Zeile %d Spalte %d Tasten %d%d%d Art %d", 0, 0, 0, 0, 0, 0);
    char info[80];
    std::snprintf(info, sizeof info, "Zeilen %d  Farbe %d  Maustasten %d", desk.desk_lines,
                  desk.colour, desk.mouse);
    text(5, 4, info, 0x1B);
    // The arrows are control codes in CP850 cells (scroll-bar glyphs), so they are written as
    // bytes.
    text(6, 4, "ESC beendet. \x1E\x1F\x11\x10 " + utf8_to_cp850("░▒▓█ ═║╔╗╚╝"), 0x17);
    ScrArgs cur{};
    cur.scr_row1 = 3;
    cur.scr_col1 = 20;
    desktop(SCR, SCR_CURSOR, &cur);
    desktop(SCR, SCR_FLUSH, nullptr);

    for (;;) {
        bool any = false;
        MouseRecord m{};
        if (desktop(MOU, MOU_READ, &m)) {
            line(4, "Maus: Zeile %d Spalte %d Tasten %d%d%d Art %d", m.row, m.col, m.button1,
                 m.button2, m.button3, m.kind);
            any = true;
        }
        int key[2] = {0, 0};
        if (desktop(KB, KB_READ, key)) {
            if (key[0] == KEY_ESC) break;
            line(3, "Taste: 0x%04X", key[0]);
            any = true;
        }
        if (any) {
            desktop(SCR, SCR_FLUSH, nullptr);
            continue;
        }
        int ms[1] = {50};
        desktop(WAIT, 0, ms);
    }
    desktop(DESK, DESK_CLOSE, nullptr);
    return 0;
}
