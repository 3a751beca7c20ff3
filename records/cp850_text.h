// Compile-time conversion of the UTF-8 literals of the record tables into code page 850, the
// character set of every text inside the program. A character without a mapping here stops the
// build instead of turning into a wrong byte.
#pragma once

#include <cstddef>

namespace recbytes {

template <std::size_t N> struct Cp850Text {
    char s[N]{}; // at most N - 1 bytes and the terminator
    std::size_t length = 0;
};

consteval unsigned char Cp850FromCodePoint(unsigned cp) {
    if (cp < 0x80) return static_cast<unsigned char>(cp);
    switch (cp) {
    case 0xC4:
        return 0x8E; // Ä
    case 0xD6:
        return 0x99; // Ö
    case 0xDC:
        return 0x9A; // Ü
    case 0xE4:
        return 0x84; // ä
    case 0xF6:
        return 0x94; // ö
    case 0xFC:
        return 0x81; // ü
    case 0xDF:
        return 0xE1; // ß
    case 0xE9:
        return 0x82; // é
    case 0xB2:
        return 0xFD; // ²
    case 0xB3:
        return 0xFC; // ³
    default:
        throw "character has no code page 850 form in this table";
    }
}

template <std::size_t N> consteval Cp850Text<N> Cp850(const char (&utf8)[N]) {
    Cp850Text<N> out{};
    std::size_t i = 0;
    while (i + 1 < N) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        unsigned cp = 0;
        if (c < 0x80) {
            cp = c;
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 2 < N) {
            cp = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
            i += 2;
        } else {
            throw "only one- and two-byte UTF-8 sequences occur in the tables";
        }
        out.s[out.length++] = static_cast<char>(Cp850FromCodePoint(cp));
    }
    return out;
}

} // namespace recbytes
