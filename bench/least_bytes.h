// The least bytes a terminal needs to show a change of the screen, the mark the terminal
// encoder's output is measured against: the shortest cursor move to each run of changed cells, a
// colour sequence where the attribute changes, the characters, and the move that puts a visible
// cursor to its place. The cells are taken in screen order, so an encoder that sends them in
// another order (a column of frame cells in one colour over two flushes) may come out a little
// below it.
#pragma once

#include <algorithm>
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

// "ESC [ n X" with n left out when it is 1.
inline size_t csi_len(int n) {
    return 3 + (n > 1 ? std::to_string(n).size() : 0);
}

// Least bytes that take the cursor from (row, col) to (to_row, to_col): an absolute move, or a
// vertical and a horizontal relative one (line feeds down, a backspace for one column left, a
// carriage return and a move right). An unknown start (row or col < 0) takes the absolute move.
inline size_t move_len(int row, int col, int to_row, int to_col) {
    const size_t absolute = cup_len(to_row, to_col);
    if (row < 0 || col < 0) return absolute;
    size_t relative = 0;
    if (to_row > row) relative += std::min<size_t>(to_row - row, csi_len(to_row - row));
    if (to_row < row) relative += csi_len(row - to_row);
    if (to_col > col) relative += csi_len(to_col - col);
    if (to_col < col) {
        const size_t back = col - to_col == 1 ? 1 : csi_len(col - to_col);
        relative += std::min(back, 1 + (to_col > 0 ? csi_len(to_col) : 0));
    }
    return std::min(relative, absolute);
}

// Where the cursor is before and after a change: row -1 for a place not known before, or for a
// hidden cursor after.
struct Cursor {
    int row = -1, col = -1;
};

// Least bytes for the cells of `after` that differ from `before` (all of them when the terminal
// shows nothing known): a move to the start of each run of changed cells from where the cursor
// is, or the cells of a short gap written again where that is shorter, then, for a visible
// cursor, the move that puts it to its place.
inline size_t minimum(const Screen& before, const Screen& after, bool known, Cursor from = {},
                      Cursor to = {}) {
    size_t n = 0;
    int sgr = known ? -2 : -1;
    int row = from.row, col = from.col;
    for (size_t i = 0; i < after.size(); ++i) {
        if (known && before[i] == after[i]) continue;
        const int r = static_cast<int>(i / 80), c = static_cast<int>(i % 80);
        if (r != row || c != col) {
            // A short gap on the row may cost less written again than jumped over.
            size_t step = move_len(row, col, r, c);
            if (r == row && col >= 0 && c > col) {
                size_t again = 0;
                for (int g = col; g < c && again < step; ++g) {
                    const uint16_t cell = after[static_cast<size_t>(r * 80 + g)];
                    again += (cell >> 8) == sgr ? glyph_len(cell) : step;
                }
                step = std::min(step, again);
            }
            n += step;
        }
        int a = after[i] >> 8;
        if (sgr == -2) sgr = known ? before[i] >> 8 : -1; // the colours in effect before
        if (a != sgr) {
            std::string s;
            tty_sgr(sgr, a, true, s);
            n += s.size();
            sgr = a;
        }
        n += glyph_len(after[i]);
        row = r;
        col = c == 79 ? -1 : c + 1; // after the last column the place depends on the terminal
    }
    if (to.row >= 0 && (to.row != row || to.col != col)) n += move_len(row, col, to.row, to.col);
    return n;
}

} // namespace least_bytes
