# The 64-bit Windows VST3 module, cross-built from this (Linux) build with
# MinGW-w64 in a build folder of its own, <build>/windows. The target
# `sornave_windows` builds the image libraries, the module, its installer, its
# probe and the announcement request runner; the tests in tests/windows run the
# probe and the runner under wine, and tests/installers runs the installer there.
option(SORNAVE_WINDOWS_CROSS
       "Cross-build the Windows VST3 module with MinGW-w64 and test it under wine" OFF)
if(NOT SORNAVE_WINDOWS_CROSS)
    return()
endif()

set(SORNAVE_WINDOWS_JOBS "" CACHE STRING
    "Parallel jobs for the Windows cross build (empty: the build tool's default)")

include(ExternalProject)

set(SORNAVE_WINDOWS_TOOLCHAIN ${PROJECT_SOURCE_DIR}/cmake/toolchains/x86_64-w64-mingw32.cmake)
set(SORNAVE_WINDOWS_BINARY_DIR ${CMAKE_BINARY_DIR}/windows)
set(SORNAVE_WINDOWS_LIBS_DIR   ${CMAKE_BINARY_DIR}/windows-image-libs)

find_program(SORNAVE_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(NOT SORNAVE_MINGW_CXX)
    message(FATAL_ERROR "SORNAVE_WINDOWS_CROSS needs MinGW-w64 (g++-mingw-w64-x86-64-posix)")
endif()

if(SORNAVE_WINDOWS_JOBS)
    set(jobs_arg -j ${SORNAVE_WINDOWS_JOBS})
    set(jobs ${SORNAVE_WINDOWS_JOBS})
else()
    set(jobs_arg)
    cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()

ExternalProject_Add(sornave_windows_image_libs
    PREFIX            ${CMAKE_BINARY_DIR}/windows-ep
    SOURCE_DIR        ${PROJECT_SOURCE_DIR}/scripts/windows
    DOWNLOAD_COMMAND  ""
    CONFIGURE_COMMAND ""
    BUILD_COMMAND     ${PROJECT_SOURCE_DIR}/scripts/windows/build-image-libs.sh
                      ${SORNAVE_WINDOWS_LIBS_DIR} ${SORNAVE_WINDOWS_TOOLCHAIN} ${jobs}
    INSTALL_COMMAND   ""
    BUILD_ALWAYS      TRUE
    USES_TERMINAL_BUILD TRUE)

ExternalProject_Add(sornave_windows
    PREFIX            ${CMAKE_BINARY_DIR}/windows-ep
    SOURCE_DIR        ${PROJECT_SOURCE_DIR}
    BINARY_DIR        ${SORNAVE_WINDOWS_BINARY_DIR}
    DOWNLOAD_COMMAND  ""
    CMAKE_ARGS        -DCMAKE_TOOLCHAIN_FILE=${SORNAVE_WINDOWS_TOOLCHAIN}
                      -DCMAKE_BUILD_TYPE=Release
                      -DJUCE_DIR=${JUCE_DIR}
                      -DSORNAVE_WINDOWS_IMAGE_LIBS=${SORNAVE_WINDOWS_LIBS_DIR}/prefix
                      -DSORNAVE_BUILD_TESTS=OFF
                      -DSORNAVE_BUILD_BENCHMARKS=OFF
                      -DSORNAVE_BUILD_TOOLS=OFF
                      -DSORNAVE_MAKER_WEBSITE=${SORNAVE_MAKER_WEBSITE}
                      -DSORNAVE_WEB_SERVICE_URL=${SORNAVE_WEB_SERVICE_URL}
                      -DSORNAVE_MAKER_EMAIL=${SORNAVE_MAKER_EMAIL}
    BUILD_COMMAND     ${CMAKE_COMMAND} --build <BINARY_DIR> --target SORNAVE_VST3 sornave_windows_installer sornave_vst3_probe sornave_request_runner ${jobs_arg}
    INSTALL_COMMAND   ""
    BUILD_ALWAYS      TRUE
    DEPENDS           sornave_windows_image_libs
    USES_TERMINAL_BUILD TRUE)

set(SORNAVE_WINDOWS_VST3_BUNDLE
    ${SORNAVE_WINDOWS_BINARY_DIR}/SORNAVE_artefacts/Release/VST3/${SORNAVE_PRODUCT_NAME}.vst3)
set(SORNAVE_WINDOWS_VST3_MODULE ${SORNAVE_WINDOWS_VST3_BUNDLE}/Contents/x86_64-win/${SORNAVE_PRODUCT_NAME}.vst3)
set(SORNAVE_WINDOWS_PROBE ${SORNAVE_WINDOWS_BINARY_DIR}/probe/sornave_vst3_probe.exe)
set(SORNAVE_WINDOWS_INSTALLER ${SORNAVE_WINDOWS_BINARY_DIR}/${SORNAVE_WINDOWS_INSTALLER_NAME})
set(SORNAVE_WINDOWS_REQUEST_RUNNER ${SORNAVE_WINDOWS_BINARY_DIR}/probe/sornave_request_runner.exe)
