# The installers, checked the way users meet them: the Windows setup program
# under wine, the Debian package read, linted, installed and purged.
set(installers_dir ${CMAKE_CURRENT_LIST_DIR})

if(TARGET sornave_windows)
    add_test(NAME installers.windows_setup
             COMMAND ${installers_dir}/windows-installer-test.sh
                     ${SORNAVE_WINDOWS_INSTALLER} ${SORNAVE_WINDOWS_VST3_BUNDLE} ${SORNAVE_WINDOWS_PROBE}
                     ${CMAKE_CURRENT_BINARY_DIR}/windows-setup
                     ${SORNAVE_PRODUCT_NAME} ${SORNAVE_COMPANY_NAME} ${SORNAVE_VERSION})
    set_tests_properties(installers.windows_setup PROPERTIES LABELS "installers;windows" TIMEOUT 300)
endif()

if(SORNAVE_DEBIAN_PACKAGE)
    find_program(SORNAVE_LINTIAN lintian REQUIRED)

    set(vst3_bundle $<GENEX_EVAL:$<TARGET_PROPERTY:SORNAVE_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>)
    set(lv2_bundle  $<GENEX_EVAL:$<TARGET_PROPERTY:SORNAVE_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>)

    add_test(NAME installers.debian_contents
             COMMAND ${installers_dir}/debian-package-contents-test.sh
                     ${SORNAVE_DEBIAN_PACKAGE_FILE} ${vst3_bundle} ${lv2_bundle} $<TARGET_FILE:sornave-render>
                     ${SORNAVE_PRODUCT_NAME} ${SORNAVE_VERSION})

    # Errors fail the test; warnings and notes are shown with it.
    add_test(NAME installers.debian_lintian
             COMMAND ${SORNAVE_LINTIAN} --allow-root --display-info --fail-on error ${SORNAVE_DEBIAN_PACKAGE_FILE})

    # A JUCE host's scan of an installed VST3 folder.
    add_executable(vst3_folder_scan ${installers_dir}/Vst3FolderScan.cpp)
    target_link_libraries(vst3_folder_scan PRIVATE sornave_plugin)

    add_test(NAME installers.debian_install
             COMMAND ${installers_dir}/debian-package-install-test.sh
                     ${SORNAVE_DEBIAN_PACKAGE_FILE} $<TARGET_FILE:vst3_folder_scan> ${SORNAVE_LV2_URI}
                     ${SORNAVE_PRODUCT_NAME} ${SORNAVE_COMPANY_NAME} ${SORNAVE_VERSION})
    # 77: not root, or the machine already has the package; the test says which.
    set_tests_properties(installers.debian_install PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 RUN_SERIAL TRUE)

    set_tests_properties(installers.debian_contents installers.debian_lintian installers.debian_install
                         PROPERTIES LABELS installers)
endif()
