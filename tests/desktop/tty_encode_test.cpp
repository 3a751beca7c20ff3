// The terminal output encoder, checked against a small model of a terminal that understands the
// sequences it may send.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ui/console_tty.h"
#include "ui/cp850.h"
#include "ui/desktop.h"

namespace {

// 80 columns, no auto-wrap: a character in the last column leaves the cursor there.
struct Term {
    // Cells are stored row by row: the cell at row 12, column 40 is index 12 * 80 + 40 = 1000 in
    // each of the four vectors.
    int rows;
    std::vector<uint32_t> ch;
    std::vector<int> fg, bg;
    std::vector<int> style; // mono: bit 0 bold, 1 underline, 2 reverse
    // Colours are kept as the SGR numbers themselves; 37 on 40 is also the state that SGR 0
    // returns to.
    int row = 0, col = 0, cur_fg = 37, cur_bg = 40, cur_style = 0;
    bool cursor_visible = true;
    bool saw_colour = false;
    // Stays -1 until a cursor shape sequence arrives.
    int shape = -1;
    // A colour of -1 cannot come from an SGR sequence, so a cell the encoder never wrote fails the
    // colour comparison even where the wanted character is '?'.
    explicit Term(int r)
        : rows(r), ch(r * 80, '?'), fg(r * 80, -1), bg(r * 80, -1), style(r * 80, -1) {}

    // Interprets the output byte by byte and keeps cursor, colours and cells between calls. A
    // failed ASSERT leaves only the function it stands in, so the calling test carries on and is
    // still reported as failed.
    void run(const std::string& out) {
        size_t i = 0;
        while (i < out.size()) {
            // Plain char may be signed; without the conversion the UTF-8 bytes from 0x80 up would
            // be negative and count as stray control bytes.
            unsigned char b = out[i];
            if (b == 0x1B) {
                ASSERT_LT(i + 1, out.size());
                ASSERT_EQ(out[i + 1], '[') << "only CSI is sent";
                // Parameters run up to the first byte in 0x40-0x7E, which names the command: in
                // "\x1b[13;41H" params becomes "13;41", the final byte is 'H', and i moves past
                // it.
                size_t j = i + 2;
                std::string params;
                while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E))
                    params += out[j++];
                ASSERT_LT(j, out.size()) << "unfinished sequence";
                csi(params, out[j]);
                i = j + 1;
            } else if (b == '\r') {
                col = 0, ++i;
            } else if (b == '\n') {
                // A line feed goes down one row and keeps the column; only '\r' returns to column
                // 0.
                ASSERT_LT(row + 1, rows) << "line feed at the bottom would scroll";
                ++row, ++i;
            } else if (b == '\b') {
                ASSERT_GT(col, 0);
                --col, ++i;
            } else {
                ASSERT_GE(b, 0x20) << "stray control byte";
                uint32_t cp = 0;
                // The decoder returns the number of bytes used, which is what i advances by.
                // U+FFFD is rejected, so no cell may be sent as a replacement character.
                int n = utf8_decode(std::string_view(out).substr(i), &cp);
                ASSERT_GT(n, 0);
                ASSERT_NE(cp, 0xFFFDu);
                i += static_cast<size_t>(n);
                size_t at = static_cast<size_t>(row * 80 + col);
                ch[at] = cp, fg[at] = cur_fg, bg[at] = cur_bg, style[at] = cur_style;
                if (col < 79) ++col;
            }
        }
    }
    // An empty parameter counts as 0, so "" gives {0} and ";5" gives {0, 5}. The result has at
    // least one entry, which is why csi can read v[0] unchecked. Bytes other than digits and ';'
    // are ignored.
    std::vector<int> nums(const std::string& p) {
        std::vector<int> v;
        int cur = 0;
        bool any = false;
        for (char c : p) {
            if (c == ';') {
                v.push_back(any ? cur : 0);
                cur = 0, any = false;
            } else if (c >= '0' && c <= '9') {
                cur = cur * 10 + (c - '0'), any = true;
            }
        }
        v.push_back(any ? cur : 0);
        return v;
    }
    void csi(const std::string& p, char fin) {
        // The shape command has a space before its 'q'; it ends up in params and nums skips it.
        if (fin == 'q') {
            shape = nums(p)[0];
            return;
        }
        // The private modes are compared as whole strings because nums would drop the '?'. Other
        // uses of 'h' and 'l' reach the default case and fail.
        if (p == "?25" && fin == 'l') {
            cursor_visible = false;
            return;
        }
        if (p == "?25" && fin == 'h') {
            cursor_visible = true;
            return;
        }
        std::vector<int> v = nums(p);
        switch (fin) {
        case 'H':
            // Positions are sent counting from 1, and a missing or zero value means 1: "13;41"
            // becomes row 12, column 40.
            row = (v[0] ? v[0] : 1) - 1;
            col = (v.size() > 1 && v[1] ? v[1] : 1) - 1;
            ASSERT_LT(row, rows);
            ASSERT_LT(col, 80);
            break;
        case 'C':
            col += v[0] ? v[0] : 1;
            ASSERT_LT(col, 80);
            break;
        case 'D':
            col -= v[0] ? v[0] : 1;
            ASSERT_GE(col, 0);
            break;
        case 'm':
            // Values apply from left to right, so "0;37;40" resets first and then sets both
            // colours. Style bits add up until the next 0, since the codes that switch single
            // styles off are reported as failures.
            for (int x : v) {
                if (x == 0)
                    cur_fg = 37, cur_bg = 40, cur_style = 0;
                else if (x == 1)
                    cur_style |= 1;
                else if (x == 4)
                    cur_style |= 2;
                else if (x == 7)
                    cur_style |= 4;
                else if ((x >= 30 && x <= 37) || (x >= 90 && x <= 97))
                    cur_fg = x, saw_colour = true;
                else if ((x >= 40 && x <= 47) || (x >= 100 && x <= 107))
                    cur_bg = x, saw_colour = true;
                else
                    ADD_FAILURE() << "SGR " << x;
            }
            break;
        default:
            ADD_FAILURE() << "unexpected CSI " << p << fin;
        }
    }
};

// Screen attributes have blue in bit 0 and red in bit 2, SGR colours the other way round, so the
// table swaps these two bits: 1 becomes 4, 3 becomes 6, 7 stays 7.
const int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// For attribute 0x1E the foreground is 14, giving 90 + kAnsi[6] = 93, and the background is 1,
// giving 40 + kAnsi[1] = 44. Bit 7 selects a bright background. With colour false only the
// characters are compared.
void expect_shows(const Term& t, const std::vector<uint16_t>& want, bool colour) {
    for (int i = 0; i < t.rows * 80; ++i) {
        const uint16_t c = want[static_cast<size_t>(i)];
        const int a = c >> 8;
        ASSERT_EQ(t.ch[i], cp850_to_unicode(c & 0xFF)) << "cell " << i;
        if (colour) {
            int f = a & 15, b = (a >> 4) & 15;
            ASSERT_EQ(t.fg[i], (f < 8 ? 30 : 90) + kAnsi[f & 7]) << "cell " << i;
            ASSERT_EQ(t.bg[i], (b < 8 ? 40 : 100) + kAnsi[b & 7]) << "cell " << i;
        }
    }
}

struct Encode : ::testing::Test {
    TtyScreen s;
    std::vector<uint16_t> want = std::vector<uint16_t>(25 * 80, 0x0720);
    Term term{25};
    // The encoder's record in s and the model in term both live on from call to call, so every
    // output has to be run through term; otherwise later differences would start from a different
    // screen.
    std::string emit(int row = 0, int col = 0, int kind = CURSOR_NORMAL) {
        std::string out;
        tty_encode(&s, want.data(), row, col, kind, out);
        term.run(out);
        return out;
    }
    void SetUp() override { tty_screen_reset(&s, 25, true); }
};

TEST_F(Encode, FirstFlushPaintsEverything) {
    want[0] = 0x1E41;
    // The bottom right cell must be reached without a line feed on the last row, which the model
    // would refuse.
    want[25 * 80 - 1] = 0x4F42;
    emit(3, 4);
    expect_shows(term, want, true);
    EXPECT_EQ(term.row, 3);
    EXPECT_EQ(term.col, 4);
    EXPECT_EQ(term.shape, 3);
}

TEST_F(Encode, NothingChangedSendsNothing) {
    emit(3, 4);
    EXPECT_EQ(emit(3, 4), "");
}

TEST_F(Encode, OneCellCostsAMoveAndTheCharacter) {
    // With the cursor hidden the encoder does not move it back at the end, so the exact strings
    // below hold nothing but the cell changes.
    emit(0, 0, CURSOR_HIDDEN);
    want[12 * 80 + 40] = 0x0741;
    // Row 12, column 40 is sent as 13;41. No SGR is needed because attribute 0x07 is already in
    // force.
    EXPECT_EQ(emit(0, 0, CURSOR_HIDDEN), "\x1b[13;41HA");
    want[12 * 80 + 41] = 0x1F42;
    EXPECT_EQ(emit(0, 0, CURSOR_HIDDEN), "\x1b[97;44mB"); // cursor already there
    want[12 * 80 + 41] = 0x1E43;
    // Writing B left the cursor in column 42, so one backspace reaches column 41 again.
    EXPECT_EQ(emit(0, 0, CURSOR_HIDDEN), "\b\x1b[93mC"); // only the foreground changed
    expect_shows(term, want, true);
}

TEST_F(Encode, SmallGapsAreRewrittenInsteadOfJumped) {
    emit(0, 0, CURSOR_HIDDEN);
    want[5 * 80 + 10] = 0x0741;
    want[5 * 80 + 12] = 0x0742;
    // Column 11 is unchanged, but rewriting its blank costs one byte, less than a second cursor
    // move.
    std::string out = emit(0, 0, CURSOR_HIDDEN);
    EXPECT_EQ(out, "\x1b[6;11HA B");
    expect_shows(term, want, true);
}

TEST_F(Encode, CursorKindsAndVisibility) {
    emit(0, 0, CURSOR_NORMAL);
    EXPECT_EQ(emit(0, 0, CURSOR_HIDDEN), "\x1b[?25l");
    EXPECT_FALSE(term.cursor_visible);
    std::string out = emit(2, 0, CURSOR_BLOCK);
    EXPECT_TRUE(term.cursor_visible);
    EXPECT_EQ(term.shape, 1);
    EXPECT_EQ(term.row, 2);
    EXPECT_EQ(emit(2, 0, CURSOR_BLOCK), "");
}

TEST_F(Encode, RandomChangesAlwaysEndUpOnScreen) {
    // The fixed seed makes each run produce the same sequence, so a failure can be repeated.
    std::mt19937 rng(42);
    emit();
    for (int round = 0; round < 300; ++round) {
        int changes = static_cast<int>(rng() % 40);
        for (int i = 0; i < changes; ++i) {
            size_t at = rng() % want.size();
            int ch = static_cast<int>(rng() % 256);
            int attr = static_cast<int>(rng() % 256);
            want[at] = static_cast<uint16_t>(attr << 8 | ch);
            // About every fourth change is copied to the next cell, which produces neighbours with
            // equal attributes; the bound keeps the last cell from writing past the end.
            if (rng() % 4 == 0 && at + 1 < want.size()) want[at + 1] = want[at];
        }
        int row = static_cast<int>(rng() % 25), col = static_cast<int>(rng() % 80);
        int kind = 1 + static_cast<int>(rng() % 3);
        emit(row, col, kind);
        expect_shows(term, want, true);
        // The position of a hidden cursor is not part of the encoder's promise, so it is compared
        // only when visible.
        if (kind != CURSOR_HIDDEN) {
            ASSERT_EQ(term.row, row);
            ASSERT_EQ(term.col, col);
        }
        ASSERT_EQ(term.cursor_visible, kind != CURSOR_HIDDEN);
    }
}

TEST_F(Encode, MonochromeUsesStylesOnly) {
    // Replaces the colour setting from SetUp before anything has been sent, so the model starts
    // with the monochrome output.
    tty_screen_reset(&s, 25, false);
    want[0] = 0x7041; // reverse
    want[1] = 0x0F42; // bright
    want[2] = 0x0143; // underline
    want[3] = 0x0044; // invisible
    emit();
    EXPECT_FALSE(term.saw_colour);
    EXPECT_EQ(term.style[0], 4);
    EXPECT_EQ(term.style[1], 1);
    EXPECT_EQ(term.style[2], 2);
    EXPECT_EQ(term.ch[3], static_cast<uint32_t>(' '));
}

TEST(TtySgr, BrightBackgroundAndPartialChanges) {
    struct Case {
        int from, to;
        const char* out;
    } cases[] = {
        {-1, 0x07, "\x1b[0;37;40m"},
        {0x07, 0x1F, "\x1b[97;44m"},
        {0x1F, 0x1E, "\x1b[93m"},
        {0x1E, 0x9E, "\x1b[104m"},
        {0x07, 0x07, ""},
        {0x07, 0x40, "\x1b[30;41m"},
    };
    // A from value of -1 stands for an unknown state and forces a reset with both colours. From
    // 0x1E to 0x9E only the background changes, from blue to bright blue, so 104 is sent alone.
    for (const Case& c : cases) {
        std::string out;
        tty_sgr(c.from, c.to, true, out);
        EXPECT_EQ(out, c.out) << c.from << " -> " << c.to;
    }
}

} // namespace
