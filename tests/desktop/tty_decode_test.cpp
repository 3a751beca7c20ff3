// The terminal input decoder and the code page tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/console_tty.h"
#include "ui/cp850.h"
#include "ui/desktop.h"

namespace {

// Decodes a whole input the way the console does: event by event, final at the end.
std::vector<int> keys_of(const std::string& in) {
    std::vector<int> keys;
    auto p = reinterpret_cast<const unsigned char*>(in.data());
    size_t n = in.size();
    while (n > 0) {
        // Final is true because no more bytes will follow. The decoder then has to decide on what
        // it has, so asking for more would be an error.
        TtyEvent e = tty_decode(p, n, true);
        EXPECT_NE(e.kind, TTY_NEED_MORE);
        EXPECT_GT(e.used, 0);
        // EXPECT_GT reports but goes on, so without this exit an event that uses no bytes would
        // repeat for ever.
        if (e.used <= 0) break;
        if (e.kind == TTY_KEY) keys.push_back(e.key);
        // Mouse events get values below the key codes, so one that turns up unexpectedly shows in
        // a comparison instead of vanishing.
        if (e.kind == TTY_MOUSE) keys.push_back(-100 - e.action);
        p += e.used;
        n -= static_cast<size_t>(e.used);
    }
    return keys;
}

struct Seq {
    // Ends at the first zero byte, so a sequence containing one cannot be listed here; Ctrl+Space
    // is tested with an explicit length instead.
    const char* bytes;
    int key;
};

// Both tests below walk this table, so an entry must give exactly one key, and every shorter
// beginning of it must count as unfinished. In the xterm forms the number after the semicolon is
// the modifier, 2 for Shift, 3 for Alt and 5 for Ctrl: 15;2 is F5 with Shift, hence KEY_SHIFT_F1 +
// 4. Literals are split before digits because a hex escape would otherwise swallow them.
const Seq kSequences[] = {
    // plain characters and control keys
    {"a", 'a'},
    {"\r", KEY_ENTER},
    {"\t", KEY_TAB},
    {"\x7f", KEY_BACKSPACE},
    {"\x08", KEY_BACKSPACE},
    {"\x03", 3},
    {"\x1a", 26},
    {"\x13", 19},
    // function keys: xterm, VT220/tmux, rxvt, Linux console
    {"\x1bOP", KEY_F1},
    {"\x1bOS", KEY_F4},
    {"\x1b[11~", KEY_F1},
    {"\x1b[15~", KEY_F5},
    {"\x1b[17~", KEY_F6},
    {"\x1b[21~", KEY_F10},
    {"\x1b[23~", KEY_F11},
    {"\x1b[24~", KEY_F12},
    {"\x1b[[A", KEY_F1},
    {"\x1b[[E", KEY_F5},
    {"\x1b[1;2P", KEY_SHIFT_F1},
    {"\x1b[1;5Q", KEY_CTRL_F1 + 1},
    {"\x1b[1;3S", KEY_ALT_F4},
    {"\x1bO3S", KEY_ALT_F4},
    {"\x1b[15;2~", KEY_SHIFT_F1 + 4},
    {"\x1b[21;5~", KEY_CTRL_F1 + 9},
    {"\x1b[24;3~", KEY_ALT_F12},
    {"\x1b[23;2~", KEY_SHIFT_F11},
    {"\x1b[24;5~", KEY_CTRL_F12},
    {"\x1b[25~", KEY_SHIFT_F1 + 2},
    {"\x1b[34~", KEY_SHIFT_F1 + 9},
    {"\x1b[11^", KEY_CTRL_F1},
    {"\x1b[24$", KEY_SHIFT_F12},
    // cursor block, all spellings
    {"\x1b[A", KEY_UP},
    {"\x1bOA", KEY_UP},
    {"\x1b[B", KEY_DOWN},
    {"\x1b[C", KEY_RIGHT},
    {"\x1b[D", KEY_LEFT},
    {"\x1b[H", KEY_HOME},
    {"\x1bOH", KEY_HOME},
    {"\x1b[1~", KEY_HOME},
    {"\x1b[7~", KEY_HOME},
    {"\x1b[F", KEY_END},
    {"\x1b[4~", KEY_END},
    {"\x1b[8~", KEY_END},
    {"\x1b[5~", KEY_PGUP},
    {"\x1b[6~", KEY_PGDN},
    {"\x1b[2~", KEY_INS},
    {"\x1b[3~", KEY_DEL},
    {"\x1b[1;2A", KEY_UP}, // Shift+arrow is the arrow
    // Ctrl+cursor keys
    {"\x1b[1;5D", KEY_CLEFT},
    {"\x1b[1;5C", KEY_CRIGHT},
    {"\x1b[1;5H", KEY_CHOME},
    {"\x1b[1;5F", KEY_CEND},
    {"\x1b[5;5~", KEY_CPGUP},
    {"\x1b[6;5~", KEY_CPGDN},
    {"\x1b[6^", KEY_CPGDN},
    {"\x1bOd", KEY_CLEFT},
    {"\x1bOc", KEY_CRIGHT},
    {"\x1b[1;5A", KEY_CUP},
    {"\x1b[1;5B", KEY_CDOWN},
    {"\x1b[3;5~", KEY_CDEL},
    {"\x1b[1;3H", KEY_ALT_HOME},
    {"\x1b[3;3~", KEY_ALT_DEL},
    {"\x1b[1;3D", 0x109B},
    {"\x1b\x7f", KEY_ALT_BACKSPACE},
    {"\x1b\r", KEY_ALT_ENTER},
    // Shift+Tab, Alt+letters and digits
    {"\x1b[Z", KEY_SHIFT_TAB},
    {"\x1bx", 0x102D},
    {"\x1bX", 0x102D},
    {"\x1bo", 0x1018},
    {"\x1bz", 0x102C},
    {"\x1b"
     "1",
     KEY_ALT_1},
    {"\x1b"
     "9",
     KEY_ALT_1 + 8},
    {"\x1b"
     "0",
     KEY_ALT_0},
    {"\x1bO", 0x1018}, // ESC O then nothing: Alt+Shift+O
    // extended key reports
    {"\x1b[9;2u", KEY_SHIFT_TAB},
    {"\x1b[120;3u", 0x102D},
    {"\x1b[97;5u", 1},
    // ESC alone
    {"\x1b", KEY_ESC},
};

TEST(TtyDecode, SequencesGiveKeyCodes) {
    for (const Seq& s : kSequences) {
        std::vector<int> keys = keys_of(s.bytes);
        // ASSERT, because keys[0] below would be out of range if nothing was decoded.
        ASSERT_EQ(keys.size(), 1u) << "sequence " << testing::PrintToString(std::string(s.bytes));
        EXPECT_EQ(keys[0], s.key) << "sequence " << testing::PrintToString(std::string(s.bytes));
    }
}

// Final is false throughout, as when a read ends in the middle of a sequence. Every cut must ask
// for more, and the complete bytes must decode without waiting for the delay.
TEST(TtyDecode, SplitReadsWaitForTheRest) {
    for (const Seq& s : kSequences) {
        const std::string all = s.bytes;
        // A single byte has no place to cut; the lone ESC has its own test.
        if (all.size() < 2) continue;
        for (size_t cut = 1; cut < all.size(); ++cut) {
            auto p = reinterpret_cast<const unsigned char*>(all.data());
            TtyEvent first = tty_decode(p, cut, false);
            EXPECT_EQ(first.kind, TTY_NEED_MORE)
                << testing::PrintToString(all) << " cut at " << cut;
            // The decoder gets all bytes from the start again, not just the new ones, since
            // unfinished input stays with the caller.
            TtyEvent whole = tty_decode(p, all.size(), false);
            // ESC O also begins sequences such as ESC O P for F1, so only the elapsed delay can
            // make it Alt+Shift+O.
            if (all == "\x1bO") continue; // complete only when the delay has passed
            EXPECT_EQ(whole.kind, TTY_KEY) << testing::PrintToString(all);
            EXPECT_EQ(whole.key, s.key) << testing::PrintToString(all);
            EXPECT_EQ(whole.used, static_cast<int>(all.size()));
        }
    }
}

// ESC begins most sequences in the table, so the byte alone says nothing until the caller reports
// that the delay is over.
TEST(TtyDecode, LoneEscNeedsTheDelay) {
    const unsigned char esc = 0x1B;
    EXPECT_EQ(tty_decode(&esc, 1, false).kind, TTY_NEED_MORE);
    TtyEvent e = tty_decode(&esc, 1, true);
    EXPECT_EQ(e.kind, TTY_KEY);
    EXPECT_EQ(e.key, KEY_ESC);
}

TEST(TtyDecode, KeysFollowingEachOther) {
    EXPECT_EQ(keys_of("ab\x1b[Ac"), (std::vector<int>{'a', 'b', KEY_UP, 'c'}));
    // The second ESC starts a sequence of its own, so the first is delivered as a key and the
    // arrow survives.
    EXPECT_EQ(keys_of("\x1b\x1b[A"), (std::vector<int>{KEY_ESC, KEY_UP}));
    EXPECT_EQ(keys_of("\x1b\x1b"), (std::vector<int>{KEY_ESC, KEY_ESC}));
    // The length is given because a string built from the bare literal would end at the zero byte.
    EXPECT_EQ(keys_of(std::string("\0a", 2)), (std::vector<int>{KEY_CTRL_SPACE, 'a'}));
}

// The bytes of an unknown sequence are used up without giving a key. If only the ESC were dropped,
// the rest would appear as typed text.
TEST(TtyDecode, UnknownSequencesAreDroppedWhole) {
    EXPECT_EQ(keys_of("\x1b[99~x"), std::vector<int>{'x'});
    EXPECT_EQ(keys_of("\x1b[?1;2cx"), std::vector<int>{'x'}); // a device attribute reply
    // The bracketed paste markers disappear, and the text between them arrives as ordinary keys.
    EXPECT_EQ(keys_of("\x1b[200~hi\x1b[201~"), (std::vector<int>{'h', 'i'}));
    EXPECT_EQ(keys_of("\x1b[1;5Xy"), std::vector<int>{'y'});
    EXPECT_EQ(keys_of("\x1b[[Zq"), std::vector<int>{'q'});
    EXPECT_EQ(keys_of("\x1b[12"), std::vector<int>{});     // unfinished when the delay is over
    EXPECT_EQ(keys_of("\x1b[1\x03"), std::vector<int>{3}); // broken off by a control key
    // Noise without a final byte does not hold up input for ever.
    std::string noise = "\x1b[" + std::string(100, '1') + "z";
    std::vector<int> k = keys_of(noise);
    ASSERT_FALSE(k.empty());
    // How many of the digits come out as keys is left open; what matters is that input after the
    // noise gets through.
    EXPECT_EQ(k.back(), 'z');
    auto p = reinterpret_cast<const unsigned char*>(noise.data());
    // These 80 bytes are ESC, the bracket and 78 digits, still without a final byte. Even with the
    // delay not over, the decoder must give up rather than ask for more.
    EXPECT_NE(tty_decode(p, 80, false).kind, TTY_NEED_MORE);
}

TEST(TtyDecode, Utf8BecomesCp850) {
    struct Case {
        const char* utf8;
        // -1 marks characters without a CP850 code, which must give no key at all, not a key of
        // value -1.
        int key;
    } cases[] = {{"ä", 0x84}, {"ö", 0x94}, {"ü", 0x81}, {"Ä", 0x8E}, {"Ö", 0x99},
                 {"Ü", 0x9A}, {"ß", 0xE1}, {"é", 0x82}, {"€", -1},   {"😀", -1}};
    for (const Case& c : cases) {
        std::vector<int> keys = keys_of(c.utf8);
        if (c.key < 0) {
            EXPECT_TRUE(keys.empty()) << c.utf8;
        } else {
            ASSERT_EQ(keys.size(), 1u) << c.utf8;
            EXPECT_EQ(keys[0], c.key) << c.utf8;
        }
    }
    // An umlaut split over two reads.
    const unsigned char ae[] = {0xC3, 0xA4};
    // 0xC3 announces a two-byte character, so alone it is unfinished, just like a cut escape
    // sequence.
    EXPECT_EQ(tty_decode(ae, 1, false).kind, TTY_NEED_MORE);
    EXPECT_EQ(tty_decode(ae, 2, false).key, 0x84);
    // Broken UTF-8 is dropped byte by byte, the rest survives.
    EXPECT_EQ(keys_of("\xC3"
                      "a"),
              std::vector<int>{'a'});
    // Neither byte can occur in UTF-8, so each is dropped and the letter behind them remains.
    EXPECT_EQ(keys_of("\xFF\xFEz"), std::vector<int>{'z'});
    EXPECT_EQ(keys_of("\xC0\xAF"), std::vector<int>{}); // overlong '/'
}

// The SGR form sends button, column and row, counted from 1, so 0;11;6 is row 5, column 10. Wire
// button 2 becomes 1 and wire button 1 becomes 2. Adding 32 marks motion and 64 the wheel, while
// the 16 for Ctrl is ignored. The older form has three bytes offset by 32: in "#DE" the 35 gives
// 3, a release without a button, and 68 gives column 68 - 33 = 35.
TEST(TtyDecode, SgrMouse) {
    struct Case {
        const char* bytes;
        int action, button, row, col;
    } cases[] = {
        {"\x1b[<0;11;6M", TTY_PRESS, 0, 5, 10},      {"\x1b[<0;11;6m", TTY_RELEASE, 0, 5, 10},
        {"\x1b[<2;1;1M", TTY_PRESS, 1, 0, 0},        {"\x1b[<1;80;25M", TTY_PRESS, 2, 24, 79},
        {"\x1b[<32;12;6M", TTY_MOTION, 0, 5, 11},    {"\x1b[<64;5;5M", TTY_WHEEL_UP, -1, 4, 4},
        {"\x1b[<65;5;5M", TTY_WHEEL_DOWN, -1, 4, 4}, {"\x1b[<16;3;4M", TTY_PRESS, 0, 3, 2},
        {"\x1b[M !!", TTY_PRESS, 0, 0, 0},           {"\x1b[M#DE", TTY_RELEASE, -1, 36, 35},
        {"\x1b[M@++", TTY_MOTION, 0, 10, 10},
    };
    for (const Case& c : cases) {
        auto p = reinterpret_cast<const unsigned char*>(c.bytes);
        size_t n = std::string(c.bytes).size();
        TtyEvent e = tty_decode(p, n, false);
        ASSERT_EQ(e.kind, TTY_MOUSE) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(e.used, static_cast<int>(n));
        EXPECT_EQ(e.action, c.action) << c.bytes;
        EXPECT_EQ(e.button, c.button) << c.bytes;
        EXPECT_EQ(e.row, c.row) << c.bytes;
        EXPECT_EQ(e.col, c.col) << c.bytes;
        // In the older form M is followed by three more bytes, so the decoder must not take it for
        // the end of the sequence.
        for (size_t cut = 1; cut < n; ++cut)
            EXPECT_EQ(tty_decode(p, cut, false).kind, TTY_NEED_MORE) << c.bytes << " " << cut;
    }
    // Motion without a button (any-motion tracking) and nonsense coordinates.
    EXPECT_EQ(keys_of("\x1b[<35;1;1M"), std::vector<int>{});
    // Coordinates start at 1 on the wire, so a 0 would become -1; it is held at 0 instead.
    TtyEvent e = tty_decode(reinterpret_cast<const unsigned char*>("\x1b[<0;0;0M"), 9, true);
    EXPECT_EQ(e.kind, TTY_MOUSE);
    EXPECT_EQ(e.row, 0);
    EXPECT_EQ(e.col, 0);
}

// Going there and back also shows that no two codes of the upper half share a character, since the
// way back could return only one of them.
TEST(Cp850, TableRoundTripsTheUpperHalf) {
    for (int c = 0x80; c < 0x100; ++c) {
        uint32_t u = cp850_to_unicode(static_cast<uint8_t>(c));
        EXPECT_GE(u, 0xA0u) << c;
        EXPECT_EQ(unicode_to_cp850(u), c) << std::hex << c;
    }
    // Stops before 0x7F, so nothing is said here about DEL.
    for (int c = 0x20; c < 0x7F; ++c)
        EXPECT_EQ(cp850_to_unicode(static_cast<uint8_t>(c)), static_cast<uint32_t>(c));
}

TEST(Cp850, GlyphsAndUmlauts) {
    EXPECT_EQ(cp850_to_utf8("\xDA\xC4\xBF\xB3\xC0\xD9"), "┌─┐│└┘");
    EXPECT_EQ(cp850_to_utf8("\xC9\xCD\xBB\xBA\xC8\xBC"), "╔═╗║╚╝");
    EXPECT_EQ(cp850_to_utf8("\x1E\x1F\x11\x10"), "▲▼◄►");
    EXPECT_EQ(cp850_to_utf8("\xB0\xB1\xB2\xDB"), "░▒▓█");
    // A zero cell is shown as a blank; the explicit length keeps the zero byte in the string.
    EXPECT_EQ(cp850_to_utf8(std::string("\x00", 1)), " ");
    // The literal is split because the e after \xE1 would be read as a further hex digit.
    EXPECT_EQ(utf8_to_cp850("Düngung Größe Maßnahme"), "D\x81ngung Gr\x94\xE1"
                                                       "e Ma\xE1nahme");
    // Holds only because each of these letters has a CP850 code; others would be lost on the way
    // there.
    EXPECT_EQ(cp850_to_utf8(utf8_to_cp850("ÄÖÜäöüß")), "ÄÖÜäöüß");
    // Text never turns into control codes, characters without a CP850 form are dropped.
    EXPECT_EQ(utf8_to_cp850("▲x€"), "x");
    // The smiling face that PC fonts draw for code 1 must not turn into that control code.
    EXPECT_EQ(unicode_to_cp850(0x263A), -1);
    // One past the last Unicode code point.
    EXPECT_EQ(unicode_to_cp850(0x110000), -1);
}

} // namespace
