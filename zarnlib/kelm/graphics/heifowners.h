#pragma once
// Scoped owners of the libheif objects of one call. Private to zarnlib/kelm.

#include <libheif/heif.h>

namespace kelm {

struct heifContextOwner {
    heif_context* context { heif_context_alloc() };
    ~heifContextOwner() { heif_context_free(context); }
};

struct heifHandleOwner {
    heif_image_handle* handle { nullptr };
    ~heifHandleOwner() { heif_image_handle_release(handle); }
};

struct heifImageOwner {
    heif_image* image { nullptr };
    ~heifImageOwner() { heif_image_release(image); }
};

} // namespace kelm
