# Windows specifics of the plug-in, included by Plugin.cmake when building for
# Windows (the MinGW-w64 cross build): the image libraries, the module's version
# resource, the installer and the probe that tests the module.

# Debian's JUCE compiles against the system libpng and libjpeg and never links
# them on Windows, so the cross build brings static ones of its own
# (scripts/windows/build-image-libs.sh) and MinGW's zlib.
set(SORNAVE_WINDOWS_IMAGE_LIBS "" CACHE PATH
    "Prefix holding the static libpng and libjpeg for Windows (from scripts/windows/build-image-libs.sh)")
if(NOT IS_DIRECTORY "${SORNAVE_WINDOWS_IMAGE_LIBS}/include")
    message(FATAL_ERROR "SORNAVE_WINDOWS_IMAGE_LIBS must name the prefix that "
                        "scripts/windows/build-image-libs.sh fills, got '${SORNAVE_WINDOWS_IMAGE_LIBS}'")
endif()

find_library(SORNAVE_WINDOWS_ZLIB NAMES libz.a z REQUIRED)

target_include_directories(SORNAVE PRIVATE ${SORNAVE_WINDOWS_IMAGE_LIBS}/include)
target_link_libraries(SORNAVE PRIVATE
    ${SORNAVE_WINDOWS_IMAGE_LIBS}/lib/libpng16.a
    ${SORNAVE_WINDOWS_IMAGE_LIBS}/lib/libjpeg.a
    ${SORNAVE_WINDOWS_ZLIB})

# The version resource, from the identity.
enable_language(RC)
string(REPLACE "." "," SORNAVE_RC_FILE_VERSION "${SORNAVE_VERSION},0")
set(SORNAVE_RC_INTERNAL_NAME "${SORNAVE_PRODUCT_NAME}.dll")
configure_file(${CMAKE_CURRENT_LIST_DIR}/VersionInfo.rc.in
               ${CMAKE_BINARY_DIR}/generated/VersionInfo.rc @ONLY)
target_sources(SORNAVE_VST3 PRIVATE ${CMAKE_BINARY_DIR}/generated/VersionInfo.rc)

# A release module ships without its symbol tables (about half its size).
target_link_options(SORNAVE_VST3 PRIVATE $<$<CONFIG:Release>:-s>)

include(${CMAKE_CURRENT_LIST_DIR}/installer/Installer.cmake)

option(SORNAVE_BUILD_WINDOWS_PROBE "Build the probe that loads the VST3 module under wine" ON)
if(SORNAVE_BUILD_WINDOWS_PROBE)
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows ${CMAKE_BINARY_DIR}/probe)
endif()
