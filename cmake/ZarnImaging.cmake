# Imaging libraries from Debian, found without the full OpenCV package
# (libopencv-dev pulls in Qt, VTK and GDAL). Each helper makes an imported
# target once, so several libraries and tests can ask for the same one.

find_path(ZARN_OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)

# zarn_opencv_module(core) -> target ZarnOpenCV::core
function(zarn_opencv_module module)
    if(TARGET ZarnOpenCV::${module})
        return()
    endif()
    find_library(ZARN_OPENCV_${module}_LIBRARY opencv_${module} REQUIRED)
    add_library(ZarnOpenCV::${module} UNKNOWN IMPORTED GLOBAL)
    set_target_properties(ZarnOpenCV::${module} PROPERTIES
        IMPORTED_LOCATION "${ZARN_OPENCV_${module}_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${ZARN_OPENCV_INCLUDE_DIR}")
endfunction()

# stb_image: libstb.so already holds the implementation, so no source of ours
# defines STB_IMAGE_IMPLEMENTATION.
function(zarn_stb)
    if(TARGET Zarn::stb)
        return()
    endif()
    find_path(ZARN_STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
    find_library(ZARN_STB_LIBRARY stb REQUIRED)
    add_library(Zarn::stb UNKNOWN IMPORTED GLOBAL)
    set_target_properties(Zarn::stb PROPERTIES
        IMPORTED_LOCATION "${ZARN_STB_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${ZARN_STB_INCLUDE_DIR}")
endfunction()
