#pragma once
// Bytes of the built-in resource package "kelm": a zip of zarnlib/kelm/res/
// made at build time and linked into the kelm library (cmake/ZarnEmbed.cmake).
// The bytes live as long as the program; packages read them in place.

#include <cstddef>

extern const unsigned char kelm_builtin_res[];
extern const std::size_t kelm_builtin_res_size;
