// Compile-time conversion of the UTF-8 texts of the resource tables into code page 850, the
// character set of every text inside the program. res_cp850<"Düngung ..."> is a pointer to the
// converted, NUL-terminated text in static storage; equal literals share one copy. A character
// that code page 850 lacks, or malformed UTF-8, stops the build instead of becoming a wrong byte.
#pragma once

#include <cstddef>
#include <cstdint>

// Unicode code points of the bytes 0x80-0xFF; the lower half is ASCII.
inline constexpr uint16_t res_cp850_upper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // 0xA0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, // 0xB0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, //
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, // 0xD0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, //
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE, // 0xE0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, //
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8, // 0xF0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0, //
};

// CP850 byte of a code point, or -1.
constexpr int res_cp850_byte(uint32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    for (int i = 0; i < 128; ++i)
        if (res_cp850_upper[i] == cp) return 0x80 + i;
    return -1;
}

// Decodes the UTF-8 sequence at u[i] (i < n); sets len to its length, returns the code point or
// -1 when the sequence is malformed, overlong or cut short.
constexpr long res_utf8_at(const char* u, std::size_t n, std::size_t i, std::size_t& len) {
    const unsigned c = static_cast<unsigned char>(u[i]);
    unsigned cp = 0;
    std::size_t k = 0;
    unsigned min = 0;
    if (c < 0x80) {
        len = 1;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F, k = 1, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F, k = 2, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07, k = 3, min = 0x10000;
    } else {
        return -1;
    }
    if (i + k >= n) return -1;
    for (std::size_t j = 1; j <= k; ++j) {
        const unsigned d = static_cast<unsigned char>(u[i + j]);
        if ((d & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF) return -1;
    len = k + 1;
    return static_cast<long>(cp);
}

// A converted literal. N is the size of the UTF-8 literal, never less than the converted size.
template <std::size_t N> struct ResCp850Text {
    char s[N]{};
    std::size_t length = 0;
    consteval ResCp850Text(const char (&u)[N]) {
        std::size_t i = 0;
        while (i + 1 < N) { // u[N - 1] is the literal's terminator
            std::size_t len = 0;
            const long cp = res_utf8_at(u, N - 1, i, len);
            if (cp < 0) throw "malformed UTF-8 in a resource text";
            const int b = res_cp850_byte(static_cast<uint32_t>(cp));
            if (b <= 0) throw "resource text holds a character without a code page 850 form";
            s[length++] = static_cast<char>(b);
            i += len;
        }
    }
};

template <ResCp850Text T> inline constexpr const char* res_cp850 = T.s;
