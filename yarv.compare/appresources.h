#pragma once
// The application's resource package "app" (yarv.compare/res/), zipped at
// build time and linked in.

#include <cstddef>

extern const unsigned char yarv_app_res[];
extern const std::size_t yarv_app_res_size;
