// Compile-time conversion of the UTF-8 literals of the record tables into code page 850, the
// character set of every text inside the program: the resource tables' converter, so there is one
// table of the code page. A character without a code page 850 form stops the build.
#pragma once

#include "ui/res_cp850.h"

#include <cstddef>

namespace recbytes {

template <std::size_t N> consteval ResCp850Text<N> Cp850(const char (&utf8)[N]) {
    return ResCp850Text<N>(utf8);
}

} // namespace recbytes
