# Resource packages linked into a program: a folder zipped at build time and
# compiled in as a C array.
#
#   zarn_embed_zip(<target> <source folder> <symbol>)
#
# adds to <target> a source defining
#   extern const unsigned char <symbol>[];
#   extern const std::size_t <symbol>_size;
# The zip holds the folder's files (no directory entries) in sorted order with
# a fixed time stamp, so two builds give the same bytes.

if(CMAKE_SCRIPT_MODE_FILE)
    # Script mode: INPUT (the zip), OUTPUT (the .cpp), SYMBOL.
    file(READ "${INPUT}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    if(hexLength EQUAL 0)
        set(bytes "0x00")
        set(sizeExpression "0")
    else()
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
        string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
        math(EXPR byteCount "${hexLength} / 2")
        set(sizeExpression "${byteCount}")
    endif()
    file(WRITE "${OUTPUT}.tmp"
        "// Generated from ${INPUT}; do not edit.\n"
        "#include <cstddef>\n"
        "extern const unsigned char ${SYMBOL}[];\n"
        "extern const std::size_t ${SYMBOL}_size;\n"
        "const unsigned char ${SYMBOL}[] = {\n${bytes}\n};\n"
        "const std::size_t ${SYMBOL}_size = ${sizeExpression};\n")
    file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
    return()
endif()

set(ZARN_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(zarn_embed_zip target folder symbol)
    file(GLOB_RECURSE files RELATIVE "${folder}" CONFIGURE_DEPENDS "${folder}/*")
    list(SORT files)
    list(TRANSFORM files PREPEND "${folder}/" OUTPUT_VARIABLE inputs)
    set(zip "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.zip")
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp")
    add_custom_command(OUTPUT "${zip}"
        COMMAND ${CMAKE_COMMAND} -E rm -f "${zip}"
        COMMAND ${CMAKE_COMMAND} -E tar cf "${zip}" --format=zip --mtime=2000-01-01 -- ${files}
        WORKING_DIRECTORY "${folder}"
        DEPENDS ${inputs}
        COMMENT "Zipping ${folder}"
        VERBATIM)
    add_custom_command(OUTPUT "${source}"
        COMMAND ${CMAKE_COMMAND} -DINPUT=${zip} -DOUTPUT=${source} -DSYMBOL=${symbol} -P "${ZARN_EMBED_SCRIPT}"
        DEPENDS "${zip}" "${ZARN_EMBED_SCRIPT}"
        COMMENT "Embedding ${symbol}"
        VERBATIM)
    target_sources(${target} PRIVATE "${source}")
endfunction()
