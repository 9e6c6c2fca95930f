# The AAX description layer (packaging/aax) and the side-effect-free
# construction it relies on.
sornave_add_test_suite(sornave_aax_tests
    SOURCES
        packaging/AaxDescriptionTest.cpp
        packaging/AaxSideEffectsTest.cpp
    LIBRARIES
        sornave_aax_description
        ${CMAKE_DL_LIBS}
    LABELS packaging)

# Export the test's socket() and connect() so that shared libraries call them.
set_target_properties(sornave_aax_tests PROPERTIES ENABLE_EXPORTS ON)
