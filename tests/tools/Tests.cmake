# sornave-render: end-to-end runs of the built program on small generated files,
# and tests of the parts it is made of. The tools folder is added before the
# tests, so the program's target is known here when it is built at all.
if(NOT TARGET sornave-render)
    return()
endif()

sornave_add_test_suite(sornave_render_tests
    SOURCES
        tools/support/RenderTestSupport.cpp
        tools/RenderAlignmentTest.cpp
        tools/RenderRidingTest.cpp
        tools/RenderErrorTest.cpp
        tools/RenderOutputsTest.cpp
        tools/RenderProgressTest.cpp
        tools/RenderPartsTest.cpp
        tools/RenderPipelineTest.cpp
        tools/LoudnessMeterTest.cpp
        tools/RenderLoudnessTest.cpp
        tools/RenderBatchTest.cpp
    LIBRARIES sornave_render_core util
    LABELS tools)

target_compile_definitions(sornave_render_tests PRIVATE
    SORNAVE_RENDER_EXECUTABLE="$<TARGET_FILE:sornave-render>"
    SORNAVE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(sornave_render_tests sornave-render)
