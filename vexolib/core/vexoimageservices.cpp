#include "vexolib/core/vexoimageservices.h"

namespace {
// Written once at start-up, before any worker thread reads it.
tvexoimageservices s_services;
} // namespace

void vexo_setImageServices(const tvexoimageservices& services) { s_services = services; }

const tvexoimageservices& vexo_getImageServices() { return s_services; }
