# The editor window and its controls, driven as a user would through synthesised
# mouse events and the window's timer tick, checked in state and pixels.
sornave_add_test_suite(editor_tests
    SOURCES
        editor/TooltipTest.cpp
        editor/ZoneMeterTest.cpp
        editor/PitchWheelTest.cpp
        editor/LearnButtonTest.cpp
        editor/EditorWindowTest.cpp
        editor/EditorPixelTest.cpp
    LABELS editor)
