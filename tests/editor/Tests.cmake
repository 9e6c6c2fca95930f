# The editor window and its controls, driven as a user would through synthesised
# mouse events and the window's timer tick, checked in state and pixels.
# Built like sornave_add_test_suite, with the tests named "editor.*" so that
# `ctest -R editor` selects them.
add_executable(editor_tests
    editor/TooltipTest.cpp
    editor/ZoneMeterTest.cpp
    editor/PitchWheelTest.cpp
    editor/LearnButtonTest.cpp
    editor/EditorWindowTest.cpp
    editor/EditorPixelTest.cpp
    editor/GlowInEditorTest.cpp
    editor/BannerInEditorTest.cpp
    editor/WindowFramesTest.cpp
    editor/PartialRepaintTest.cpp
    editor/ScaledPictureTest.cpp)
target_link_libraries(editor_tests PRIVATE sornave_test_main)
target_include_directories(editor_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(editor_tests PRIVATE
    SORNAVE_WINDOW_FRAMES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/editor/frames")
gtest_discover_tests(editor_tests
    TEST_PREFIX "editor."
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS editor)
# The Standalone window under Xvfb, driven with xdotool and checked in screenshots.
# Skipped (exit 77) where Xvfb, xdotool or ImageMagick are missing.
if(TARGET SORNAVE_Standalone AND UNIX AND NOT APPLE)
    # With the pill pictures the Learn button's two looks differ; without them
    # both are the plain letter.
    set(sornave_editor_pills 0)
    if(EXISTS "${PROJECT_SOURCE_DIR}/resources/push_slider_handle.png"
       AND EXISTS "${PROJECT_SOURCE_DIR}/resources/L_learning_handle.png")
        set(sornave_editor_pills 1)
    endif()

    add_test(NAME editor_window_end_to_end
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/editor/WindowEndToEnd.sh
                     $<TARGET_FILE:SORNAVE_Standalone>
                     ${CMAKE_CURRENT_BINARY_DIR}/editor-end-to-end
                     ${sornave_editor_pills})
    set_tests_properties(editor_window_end_to_end PROPERTIES
        LABELS "editor;gui"
        SKIP_RETURN_CODE 77
        TIMEOUT 120)
endif()

# The built VST3 in JUCE's hosting, its window driven with the real pointer
# through XTest. It gets an X server of its own (the pointer moves for every
# window of a server), so it is one test that runs the whole program.
find_package(X11 REQUIRED)
if(TARGET SORNAVE_VST3 AND X11_XTest_FOUND)
    add_executable(editor_hosted_tests editor/HostedGestureTest.cpp editor/XPointer.cpp)
    target_link_libraries(editor_hosted_tests PRIVATE sornave_test_main X11::X11 X11::Xtst)
    target_include_directories(editor_hosted_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_definitions(editor_hosted_tests PRIVATE SORNAVE_VST3_MODULE="$<TARGET_FILE:SORNAVE_VST3>")
    add_dependencies(editor_hosted_tests SORNAVE_VST3)

    add_test(NAME editor_hosted_gestures
             COMMAND xvfb-run -a -s "-screen 0 1024x768x24" $<TARGET_FILE:editor_hosted_tests>)
    set_tests_properties(editor_hosted_gestures PROPERTIES LABELS "editor;gui" TIMEOUT 120)
endif()

# The Standalone's gestures, seen through a test build of it that prints what a
# host would hear (GestureTraceApp.cpp), driven with xdotool.
if(TARGET SORNAVE_Standalone AND UNIX AND NOT APPLE)
    add_executable(sornave_gesture_trace editor/GestureTraceApp.cpp)
    target_link_libraries(sornave_gesture_trace PRIVATE sornave_plugin)

    add_test(NAME editor_standalone_gestures
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/editor/GesturesEndToEnd.sh
                     $<TARGET_FILE:sornave_gesture_trace>
                     ${CMAKE_CURRENT_BINARY_DIR}/editor-gestures)
    set_tests_properties(editor_standalone_gestures PROPERTIES
        LABELS "editor;gui"
        SKIP_RETURN_CODE 77
        TIMEOUT 120)
endif()
