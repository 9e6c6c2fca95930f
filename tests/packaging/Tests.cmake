# The built bundles, read the way hosts read them.
sornave_add_test_suite(packaging_tests
    SOURCES
        packaging/Vst3ModuleTest.cpp
        packaging/Vst3HostingTest.cpp
        packaging/Vst3ArrangementTest.cpp
        packaging/PageTableTest.cpp
    LIBRARIES ${CMAKE_DL_LIBS}
    LABELS packaging)
add_dependencies(packaging_tests SORNAVE_VST3)
target_compile_definitions(packaging_tests PRIVATE
    SORNAVE_VST3_MODULE="$<TARGET_FILE:SORNAVE_VST3>"
    SORNAVE_EXPECTED_WEBSITE="${SORNAVE_MAKER_WEBSITE}"
    SORNAVE_EXPECTED_EMAIL="${SORNAVE_MAKER_EMAIL}")

# The LV2 bundle in a lilv host of our own. It links no JUCE: lilv and the LV2
# headers come from the system, so the bundle is read as other hosts read it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)
add_executable(lv2_host_tests packaging/Lv2HostTest.cpp)
target_link_libraries(lv2_host_tests PRIVATE PkgConfig::LILV GTest::gtest_main)
add_dependencies(lv2_host_tests SORNAVE_LV2)
target_compile_definitions(lv2_host_tests PRIVATE
    SORNAVE_LV2_BUNDLE="$<TARGET_FILE_DIR:SORNAVE_LV2>"
    SORNAVE_LV2_URI="${SORNAVE_LV2_URI}")
gtest_discover_tests(lv2_host_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS packaging)
