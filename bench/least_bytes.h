// The least bytes a terminal needs to show a change of the screen, the mark the terminal
// encoder's output is measured against: one cursor move per run of changed cells, a colour
// sequence where the attribute changes, and the characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/console_tty.h"
#include "ui/cp850.h"

namespace least_bytes {

using Screen = std::vector<uint16_t>;

inline size_t cup_len(int row, int col) {
    std::string s = "\x1b[";
    s += std::to_string(row + 1);
    if (col > 0) {
        s += ';';
        s += std::to_string(col + 1);
    }
    return s.size() + 1;
}

inline size_t glyph_len(uint16_t cell) {
    std::string s;
    utf8_append(s, cp850_to_unicode(cell & 0xFF));
    return s.size();
}

// Least bytes for the cells of `after` that differ from `before` (all of them when the terminal
// shows nothing known).
inline size_t minimum(const Screen& before, const Screen& after, bool known) {
    size_t n = 0;
    int sgr = known ? -2 : -1;
    bool in_run = false;
    for (size_t i = 0; i < after.size(); ++i) {
        if (known && before[i] == after[i]) {
            in_run = false;
            continue;
        }
        if (!in_run) n += cup_len(static_cast<int>(i / 80), static_cast<int>(i % 80));
        in_run = (i % 80) != 79;
        int a = after[i] >> 8;
        if (sgr == -2) sgr = known ? before[i] >> 8 : -1; // the colours in effect before
        if (a != sgr) {
            std::string s;
            tty_sgr(sgr, a, true, s);
            n += s.size();
            sgr = a;
        }
        n += glyph_len(after[i]);
    }
    return n;
}

} // namespace least_bytes
