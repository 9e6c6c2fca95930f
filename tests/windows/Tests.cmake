# The Windows VST3 module under wine: the probe (built with the module by the
# target sornave_windows, see packaging/windows/CrossBuild.cmake) loads it as a
# host would.
if(NOT TARGET sornave_windows)
    return()
endif()

find_program(SORNAVE_WINE wine)
if(NOT SORNAVE_WINE)
    message(FATAL_ERROR "SORNAVE_WINDOWS_CROSS needs wine (wine64) to run the module's probe")
endif()

add_test(NAME windows_vst3_probe
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-probe.sh
                 ${SORNAVE_WINDOWS_PROBE} ${SORNAVE_WINDOWS_VST3_MODULE} ${CMAKE_CURRENT_BINARY_DIR}/windows-probe)
set_tests_properties(windows_vst3_probe PROPERTIES LABELS "windows" TIMEOUT 300)
