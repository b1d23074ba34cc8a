# MediaInfoLib and ZenLib from Debian, public interface only. Their String is
# std::wstring only with UNICODE defined, and the library was built that way:
# every unit that includes their headers must see the same definition, so the
# imported target carries it to whoever links it (privately, please).

function(zarn_mediainfo)
    if(TARGET Zarn::mediainfo)
        return()
    endif()
    find_path(ZARN_MEDIAINFO_INCLUDE_DIR MediaInfo/MediaInfo.h REQUIRED)
    find_library(ZARN_MEDIAINFO_LIBRARY mediainfo REQUIRED)
    find_library(ZARN_ZEN_LIBRARY zen REQUIRED)
    add_library(Zarn::mediainfo UNKNOWN IMPORTED GLOBAL)
    set_target_properties(Zarn::mediainfo PROPERTIES
        IMPORTED_LOCATION "${ZARN_MEDIAINFO_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${ZARN_MEDIAINFO_INCLUDE_DIR}"
        INTERFACE_COMPILE_DEFINITIONS "UNICODE"
        INTERFACE_LINK_LIBRARIES "${ZARN_ZEN_LIBRARY}")
endfunction()
