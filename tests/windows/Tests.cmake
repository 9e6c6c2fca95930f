# The Windows VST3 module and the Windows announcement requests under wine,
# built by the target sornave_windows (see packaging/windows/CrossBuild.cmake).
if(NOT TARGET sornave_windows)
    return()
endif()

find_program(SORNAVE_WINE wine)
if(NOT SORNAVE_WINE)
    message(FATAL_ERROR "SORNAVE_WINDOWS_CROSS needs wine (wine64) to run the module's probe")
endif()

# The probe loads the module as a host would.
add_test(NAME windows_vst3_probe
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-probe.sh
                 ${SORNAVE_WINDOWS_PROBE} ${SORNAVE_WINDOWS_VST3_MODULE} ${CMAKE_CURRENT_BINARY_DIR}/windows-probe)
set_tests_properties(windows_vst3_probe PROPERTIES LABELS "windows" TIMEOUT 300)

# The request runner (tests/windows/RequestRunner.cpp) makes the announcement
# requests with the Windows code; this test sets up the servers, runs it once
# under wine in a prefix of its own and checks each case. One CTest entry: the
# cases share the single wine run.
add_executable(windows_request_tests windows/BoundedRequestTest.cpp)
target_link_libraries(windows_request_tests PRIVATE announcement_test_support)
add_dependencies(windows_request_tests sornave_windows)
add_test(NAME windows_bounded_requests
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-requests.sh $<TARGET_FILE:windows_request_tests>
                 ${SORNAVE_WINDOWS_REQUEST_RUNNER} ${CMAKE_CURRENT_BINARY_DIR}/windows-requests)
set_tests_properties(windows_bounded_requests PROPERTIES LABELS "windows" TIMEOUT 300)
