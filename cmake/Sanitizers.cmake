# Sanitizer and fuzzing builds, each in a build folder of its own (clang only):
#
#   -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORNAVE_SANITIZERS=address,undefined -DSORNAVE_BUILD_FUZZERS=ON
#   -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORNAVE_SANITIZERS=thread
#
# The flags apply to everything compiled in the folder, JUCE included, so the
# sanitizers see every access and every allocation. These builds run at -O1:
# fast enough for the test suite, and much cheaper to compile than -O3 on two
# cores. JUCE's leak detector and its assertion log are switched on as well
# (JUCE's CMake defines NDEBUG outside Debug, which silences both); a leaked JUCE
# object then logs an assertion in juce_LeakedObjectDetector.h at exit, which
# scripts/run-sanitizers looks for.

set(SORNAVE_SANITIZERS "" CACHE STRING
    "Comma-separated clang sanitizers for the whole build (address,undefined or thread); empty for none")
option(SORNAVE_BUILD_FUZZERS "Build the libFuzzer targets in fuzz/ (needs SORNAVE_SANITIZERS=address,...)" OFF)

if(SORNAVE_SANITIZERS)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "SORNAVE_SANITIZERS needs clang (e.g. -DCMAKE_CXX_COMPILER=clang++-14), not ${CMAKE_CXX_COMPILER_ID}")
    endif()
    # Release and Debug get -O3 or -O0 from JUCE's recommended flags, which would
    # override the level chosen here; RelWithDebInfo gets none.
    if(NOT CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
        message(FATAL_ERROR "Sanitizer builds use CMAKE_BUILD_TYPE=RelWithDebInfo, not '${CMAKE_BUILD_TYPE}'")
    endif()

    string(REPLACE ";" "," _sornave_sanitizers "${SORNAVE_SANITIZERS}")
    message(STATUS "SORNAVE: sanitizers ${_sornave_sanitizers} at -O1")

    set(CMAKE_C_FLAGS_RELWITHDEBINFO   "-O1 -gline-tables-only")
    set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -gline-tables-only")
    add_compile_definitions(JUCE_CHECK_MEMORY_LEAKS=1 JUCE_LOG_ASSERTIONS=1)

    # Neither ninja nor ccache look into the ignore list, so its checksum goes on the
    # command line: a changed list recompiles everything it applies to.
    set(_sornave_ignorelist ${CMAKE_CURRENT_LIST_DIR}/SanitizerIgnorelist.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_sornave_ignorelist})
    file(MD5 ${_sornave_ignorelist} _sornave_ignorelist_md5)
    add_compile_options(-fsanitize=${_sornave_sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer
                        -fsanitize-ignorelist=${_sornave_ignorelist})
    add_compile_definitions(SORNAVE_SANITIZER_IGNORELIST=${_sornave_ignorelist_md5})
    add_link_options(-fsanitize=${_sornave_sanitizers})

    # The sanitizer runtime lives in the program; plug-in modules take its symbols from
    # the process that loads them. JUCE links modules with --no-undefined, so allow
    # undefined symbols again, late on the link line where it takes effect.
    link_libraries(-Wl,-z,undefs)

    # GNU ld takes minutes per plug-in module on instrumented code; lld takes seconds.
    find_program(SORNAVE_LLD NAMES ld.lld-14 ld.lld)
    if(SORNAVE_LLD)
        add_link_options(--ld-path=${SORNAVE_LLD})
    else()
        message(WARNING "SORNAVE: lld not found (package lld-14); linking the sanitizer build with GNU ld is much slower")
    endif()

    if(SORNAVE_BUILD_FUZZERS)
        # Coverage feedback from all code, the state parser in JUCE included. Programs
        # that are not fuzzers link this without harm: the runtime's hooks are no-ops.
        add_compile_options(-fsanitize=fuzzer-no-link)
    endif()
    unset(_sornave_sanitizers)
    unset(_sornave_ignorelist)
    unset(_sornave_ignorelist_md5)
elseif(SORNAVE_BUILD_FUZZERS)
    message(FATAL_ERROR "SORNAVE_BUILD_FUZZERS needs SORNAVE_SANITIZERS (at least address)")
endif()
