# The Debian package of a Release build, <build>/<package>_<version>_<arch>.deb:
# the VST3 and LV2 bundles in /usr/lib/vst3 and /usr/lib/lv2, the standalone
# application and sornave-render in /usr/bin, their manual pages, a desktop
# entry with its icon, and the copyright file. build-deb.sh packs it from the
# templates here; tests/installers installs and removes it.
option(SORNAVE_DEBIAN_PACKAGE "Build the Debian package (a Release build with the tools)" OFF)
if(NOT SORNAVE_DEBIAN_PACKAGE)
    return()
endif()
if(NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR NOT SORNAVE_BUILD_TOOLS OR SORNAVE_SANITIZERS)
    message(FATAL_ERROR "SORNAVE_DEBIAN_PACKAGE packs a Release build with SORNAVE_BUILD_TOOLS=ON and no sanitizers")
endif()

foreach(tool dpkg dpkg-deb dpkg-shlibdeps help2man)
    string(MAKE_C_IDENTIFIER "SORNAVE_${tool}" variable)
    find_program(${variable} ${tool})
    if(NOT ${variable})
        message(FATAL_ERROR "SORNAVE_DEBIAN_PACKAGE needs ${tool} (Debian packages dpkg-dev and help2man)")
    endif()
endforeach()
execute_process(COMMAND ${SORNAVE_dpkg} --print-architecture
                OUTPUT_VARIABLE SORNAVE_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)

set(SORNAVE_DEBIAN_PACKAGE_FILE
    ${CMAKE_BINARY_DIR}/${SORNAVE_PACKAGE_NAME}_${SORNAVE_VERSION}_${SORNAVE_DEBIAN_ARCH}.deb)

# The templates, filled from the identity.
string(TOUPPER "${SORNAVE_PACKAGE_NAME}" SORNAVE_PACKAGE_NAME_UPPER)
set(templates_dir ${CMAKE_BINARY_DIR}/debian/templates)
set(templates control copyright changelog standalone.1 standalone.desktop)
set(template_files)
foreach(template IN LISTS templates)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/${template}.in ${templates_dir}/${template} @ONLY)
    list(APPEND template_files ${templates_dir}/${template})
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/icon.svg ${templates_dir}/icon.svg COPYONLY)

# JUCE opens the X11 libraries at run time, so the dependency scan of the
# binaries misses them: without the first two no window opens at all; the
# others add cursors, screen layouts and screensaver control. The standalone
# opens libjack the same way when it plays through a JACK server.
set(SORNAVE_DEBIAN_DLOPEN_DEPENDS    "libX11.so.6 libXext.so.6")
set(SORNAVE_DEBIAN_DLOPEN_RECOMMENDS "libXcursor.so.1 libXinerama.so.1 libXrandr.so.2 libXss.so.1 libjack.so.0")

set(build_script ${CMAKE_CURRENT_LIST_DIR}/build-deb.sh)
add_custom_command(
    OUTPUT  ${SORNAVE_DEBIAN_PACKAGE_FILE}
    COMMAND ${build_script}
            --out        ${SORNAVE_DEBIAN_PACKAGE_FILE}
            --stage      ${CMAKE_BINARY_DIR}/debian/stage
            --package    ${SORNAVE_PACKAGE_NAME}
            --templates  ${templates_dir}
            --source     ${PROJECT_SOURCE_DIR}
            --vst3       $<GENEX_EVAL:$<TARGET_PROPERTY:SORNAVE_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>
            --lv2        $<GENEX_EVAL:$<TARGET_PROPERTY:SORNAVE_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>
            --standalone $<TARGET_FILE:SORNAVE_Standalone>
            --render     $<TARGET_FILE:sornave-render>
            --render-summary "level vocal recordings offline with the ${SORNAVE_PRODUCT_NAME} processor"
            --dlopen-depends "${SORNAVE_DEBIAN_DLOPEN_DEPENDS}"
            --dlopen-recommends "${SORNAVE_DEBIAN_DLOPEN_RECOMMENDS}"
    DEPENDS SORNAVE_VST3 SORNAVE_LV2 SORNAVE_Standalone sornave-render
            ${build_script} ${template_files} ${templates_dir}/icon.svg
    COMMENT "Packing ${SORNAVE_PACKAGE_NAME}_${SORNAVE_VERSION}_${SORNAVE_DEBIAN_ARCH}.deb"
    VERBATIM)

add_custom_target(sornave_debian_package ALL DEPENDS ${SORNAVE_DEBIAN_PACKAGE_FILE})
