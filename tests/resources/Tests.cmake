# The embedded artwork: sizes, pixel format, colours at named points, the
# slots' alignment with the controls and the glow mask's coverage.
sornave_add_test_suite(resources_tests
    SOURCES resources/EmbeddedArtworkTest.cpp
    LABELS  resources)
