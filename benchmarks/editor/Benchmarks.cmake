sornave_add_benchmark(glow_overlay_benchmarks
    SOURCES editor/GlowOverlayBenchmark.cpp)
# The plain reference drawing lives with the tests.
target_include_directories(glow_overlay_benchmarks PRIVATE ${PROJECT_SOURCE_DIR}/tests)
