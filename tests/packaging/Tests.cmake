# The built bundles, read the way hosts read them.
sornave_add_test_suite(packaging_tests
    SOURCES
        packaging/Vst3ModuleTest.cpp
        packaging/Vst3HostingTest.cpp
        packaging/PageTableTest.cpp
    LIBRARIES ${CMAKE_DL_LIBS}
    LABELS packaging)
add_dependencies(packaging_tests SORNAVE_VST3)
target_compile_definitions(packaging_tests PRIVATE
    SORNAVE_VST3_MODULE="$<TARGET_FILE:SORNAVE_VST3>"
    SORNAVE_EXPECTED_WEBSITE="${SORNAVE_MAKER_WEBSITE}"
    SORNAVE_EXPECTED_EMAIL="${SORNAVE_MAKER_EMAIL}")
