# The Windows installer (Installer.nsi), built by NSIS's makensis from the VST3
# bundle of this (Windows) build. Included by packaging/windows/Windows.cmake.
find_program(SORNAVE_MAKENSIS makensis)
if(NOT SORNAVE_MAKENSIS)
    message(FATAL_ERROR "The Windows installer needs NSIS's makensis (Debian package nsis)")
endif()

set(SORNAVE_WINDOWS_INSTALLER ${CMAKE_BINARY_DIR}/${SORNAVE_WINDOWS_INSTALLER_NAME})
set(installer_script ${CMAKE_CURRENT_LIST_DIR}/Installer.nsi)
set(bundle_dir $<GENEX_EVAL:$<TARGET_PROPERTY:SORNAVE_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>)

add_custom_command(
    OUTPUT  ${SORNAVE_WINDOWS_INSTALLER}
    # -WX: a warning (a missing file, an unused define) fails the build.
    COMMAND ${SORNAVE_MAKENSIS} -V2 -WX -NOCD
            "-DPRODUCT=${SORNAVE_PRODUCT_NAME}"
            "-DCOMPANY=${SORNAVE_COMPANY_NAME}"
            "-DVERSION=${SORNAVE_VERSION}"
            "-DVERSION_QUAD=${SORNAVE_VERSION}.0"
            "-DWEBSITE=${SORNAVE_MAKER_WEBSITE}"
            "-DBUNDLE_DIR=${bundle_dir}"
            "-DLICENSE_FILE=${PROJECT_SOURCE_DIR}/LICENSE"
            "-DOUTFILE=${SORNAVE_WINDOWS_INSTALLER}"
            ${installer_script}
    DEPENDS SORNAVE_VST3 ${installer_script} ${PROJECT_SOURCE_DIR}/LICENSE
    COMMENT "Building ${SORNAVE_WINDOWS_INSTALLER_NAME}"
    VERBATIM)

add_custom_target(sornave_windows_installer ALL DEPENDS ${SORNAVE_WINDOWS_INSTALLER})
