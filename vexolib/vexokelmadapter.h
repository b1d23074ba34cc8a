#pragma once
// Installs the UI framework's image services into the comparison library.
// Header only: the program, which links both, includes it; vexolib itself
// never does, so the search library links without the framework.

#include "kelm/graphics/filetypemagic.h"
#include "kelm/graphics/heicexif.h"
#include "vexolib/core/vexoimageservices.h"

inline void vexo_useKelmImageServices()
{
    tvexoimageservices services;
    services.detectFileTypeByMagic = &kelm::detectFileTypeByMagic;
    services.getExifFromHeicData = &kelm::getExifFromHeicData;
    services.getExifFromHeicFile = &kelm::getExifFromHeicFile;
    vexo_setImageServices(services);
}
