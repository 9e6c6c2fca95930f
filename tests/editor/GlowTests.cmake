sornave_add_test_suite(glow_overlay_tests
    SOURCES editor/GlowOverlayTest.cpp
    LABELS  editor)
