sornave_add_benchmark(glow_overlay_benchmarks
    SOURCES editor/GlowOverlayBenchmark.cpp)
sornave_add_benchmark(editor_idle_benchmarks
    SOURCES editor/EditorIdleBenchmark.cpp)
# The plain reference drawing and the mask loader live with the tests.
target_include_directories(glow_overlay_benchmarks PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_include_directories(editor_idle_benchmarks PRIVATE ${PROJECT_SOURCE_DIR}/tests)
