# Shared compile settings and the helpers every library and test folder uses.

add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wformat=2 -Werror=format)

if(ZARN_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
    set(CMAKE_CXX_FLAGS_DEBUG "-O1 -g")
elseif(ZARN_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    set(CMAKE_CXX_FLAGS_DEBUG "-O1 -g")
endif()

# Test executables; under a ThreadSanitizer build only those labelled "threads"
# are built and registered, so that build stays small.
add_custom_target(zarn_all_tests)

function(zarn_add_test name)
    cmake_parse_arguments(T "" "PROCESSORS" "SOURCES;LIBS;LABELS" ${ARGN})
    if(ZARN_SANITIZE STREQUAL "thread" AND NOT "threads" IN_LIST T_LABELS)
        return()
    endif()
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        ZARN_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        ZARN_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
    set(props TIMEOUT 300)
    if(T_LABELS)
        list(APPEND props LABELS "${T_LABELS}")
    endif()
    # Tests that keep several processors busy each count as that many for ctest -j.
    if(T_PROCESSORS)
        list(APPEND props PROCESSORS ${T_PROCESSORS})
    endif()
    # Listing the tests of a sanitizer build on a loaded machine can take
    # longer than the default 5 s.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES ${props})
    add_dependencies(zarn_all_tests ${name})
endfunction()
