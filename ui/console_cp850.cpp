// Code page 850 <-> Unicode for the screen. The reverse direction is derived from the table.
#include "ui/cp850.h"
#include "ui/res_cp850.h"

#include <array>

namespace {

// The lower half as the screen shows it; the upper half is the code page itself, shared with the
// resource tables (res_cp850_upper).
const uint16_t kLower[128] = {
    // 0x00-0x1F: text-mode glyphs
    0x0020,
    0x263A,
    0x263B,
    0x2665,
    0x2666,
    0x2663,
    0x2660,
    0x2022,
    0x25D8,
    0x25CB,
    0x25D9,
    0x2642,
    0x2640,
    0x266A,
    0x266B,
    0x263C,
    0x25BA,
    0x25C4,
    0x2195,
    0x203C,
    0x00B6,
    0x00A7,
    0x25AC,
    0x21A8,
    0x2191,
    0x2193,
    0x2192,
    0x2190,
    0x221F,
    0x2194,
    0x25B2,
    0x25BC,
    // 0x20-0x7F: ASCII, 0x7F the house
    0x0020,
    0x0021,
    0x0022,
    0x0023,
    0x0024,
    0x0025,
    0x0026,
    0x0027,
    0x0028,
    0x0029,
    0x002A,
    0x002B,
    0x002C,
    0x002D,
    0x002E,
    0x002F,
    0x0030,
    0x0031,
    0x0032,
    0x0033,
    0x0034,
    0x0035,
    0x0036,
    0x0037,
    0x0038,
    0x0039,
    0x003A,
    0x003B,
    0x003C,
    0x003D,
    0x003E,
    0x003F,
    0x0040,
    0x0041,
    0x0042,
    0x0043,
    0x0044,
    0x0045,
    0x0046,
    0x0047,
    0x0048,
    0x0049,
    0x004A,
    0x004B,
    0x004C,
    0x004D,
    0x004E,
    0x004F,
    0x0050,
    0x0051,
    0x0052,
    0x0053,
    0x0054,
    0x0055,
    0x0056,
    0x0057,
    0x0058,
    0x0059,
    0x005A,
    0x005B,
    0x005C,
    0x005D,
    0x005E,
    0x005F,
    0x0060,
    0x0061,
    0x0062,
    0x0063,
    0x0064,
    0x0065,
    0x0066,
    0x0067,
    0x0068,
    0x0069,
    0x006A,
    0x006B,
    0x006C,
    0x006D,
    0x006E,
    0x006F,
    0x0070,
    0x0071,
    0x0072,
    0x0073,
    0x0074,
    0x0075,
    0x0076,
    0x0077,
    0x0078,
    0x0079,
    0x007A,
    0x007B,
    0x007C,
    0x007D,
    0x007E,
    0x2302,
};

// Inverts the code page once, so that a later lookup is a plain array index. An entry left at -1
// means the code point has no CP850 byte; int16_t holds that mark beside byte values up to 255.
struct Reverse {
    // Code points below 0x2600 cover every upper-half entry.
    std::array<int16_t, 0x2600> map;
    Reverse() {
        map.fill(-1);
        // The lower half maps to itself and not through kLower, so a line feed in text stays 0x0A.
        // The glyph U+263A that byte 1 shows on screen has no way back and gives -1.
        for (int c = 0; c < 0x80; ++c)
            map[c] = static_cast<int16_t>(c);
        for (int c = 0x80; c < 0x100; ++c)
            map[res_cp850_upper[c - 0x80]] = static_cast<int16_t>(c);
    }
};

// The table is built on the first call, so it does not depend on the order in which static objects
// of different source files are initialised.
const Reverse& reverse() {
    static const Reverse r;
    return r;
}

} // namespace

uint32_t cp850_to_unicode(uint8_t c) {
    return c < 0x80 ? kLower[c] : res_cp850_upper[c - 0x80];
}

int unicode_to_cp850(uint32_t cp) {
    // The bound must be tested before indexing: 0xFFFD, the mark utf8_decode gives for bad input,
    // lies past the table and so comes out as -1.
    if (cp >= reverse().map.size()) return -1;
    return reverse().map[cp];
}

// Picks the shortest form by range: U+00E9 becomes C3 A9, U+263A becomes E2 98 BA. The value is
// not checked, so the caller must not pass surrogates or values past U+10FFFF.
void utf8_append(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Returns the bytes consumed, or 0 with *cp untouched when s is empty or ends inside a sequence
// that is valid so far. Malformed input gives 0xFFFD and consumes one byte.
int utf8_decode(std::string_view s, uint32_t* cp) {
    if (s.empty()) return 0;
    const auto b0 = static_cast<uint8_t>(s[0]);
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    int len;
    uint32_t v;
    uint32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, v = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, v = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, v = b0 & 0x07, min = 0x10000;
    } else {
        *cp = 0xFFFD;
        return 1;
    }
    for (int i = 1; i < len; ++i) {
        if (static_cast<size_t>(i) >= s.size()) return 0;
        const auto b = static_cast<uint8_t>(s[i]);
        // Consuming just the lead byte lets decoding resume at the byte that broke the sequence:
        // C3 41 yields 0xFFFD, then 'A'.
        if ((b & 0xC0) != 0x80) {
            *cp = 0xFFFD;
            return 1;
        }
        v = (v << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        *cp = 0xFFFD;
        return 1;
    }
    *cp = v;
    return len;
}

std::string cp850_to_utf8(std::string_view cp850) {
    std::string out;
    out.reserve(cp850.size() * 2);
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. Byte 0 comes
    // out as a space, as kLower says.
    for (char c : cp850)
        utf8_append(out, cp850_to_unicode(static_cast<uint8_t>(c)));
    return out;
}

// Characters without a CP850 byte, malformed ones included, are left out without a substitute, so
// the result can hold fewer characters than the input.
std::string utf8_to_cp850(std::string_view utf8) {
    std::string out;
    while (!utf8.empty()) {
        uint32_t cp = 0;
        int n = utf8_decode(utf8, &cp);
        if (n == 0) break; // truncated tail
        utf8.remove_prefix(static_cast<size_t>(n));
        int c = unicode_to_cp850(cp);
        if (c >= 0) out += static_cast<char>(c);
    }
    return out;
}
