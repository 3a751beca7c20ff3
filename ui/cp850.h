// Code page 850 as the program's cells use it, and its one Unicode table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Unicode code point shown for a CP850 byte. 0x01-0x1F and 0x7F give the classic text-mode glyphs
// (arrows, triangles, card suits); 0x00 shows as a space.
uint32_t cp850_to_unicode(uint8_t c);

// CP850 byte for a code point, or -1 when it has none. ASCII maps to itself (including control
// codes); the glyphs of 0x01-0x1F are not mapped back, so typed text never becomes a control key.
int unicode_to_cp850(uint32_t cp);

// Appends the UTF-8 form of a code point.
void utf8_append(std::string& out, uint32_t cp);

// Decodes one UTF-8 sequence at the start of s. Returns the bytes it takes (1-4), 0 when s holds
// only the beginning of a longer sequence; a malformed byte takes 1 and gives cp = 0xFFFD.
int utf8_decode(std::string_view s, uint32_t* cp);

// CP850 text to UTF-8 and back (characters with no CP850 form are dropped).
std::string cp850_to_utf8(std::string_view cp850);
std::string utf8_to_cp850(std::string_view utf8);
