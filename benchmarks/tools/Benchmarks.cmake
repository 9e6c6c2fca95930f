# Speed of sornave-render: a 10-minute stereo 48 kHz file, reported as a
# multiple of real time (counter x_realtime); its meters alone; and a batch of
# eight such files on eight processors against the same files one after another
# (counters ratio, ratio_one_core, peak_rss_MB).
# Run: build/benchmarks/sornave_render_benchmark; SORNAVE_RENDER_BENCHMARK_SECONDS=10
# shortens every file for a quick check that the benchmarks still run.
if(NOT TARGET sornave_render_core)
    return()
endif()

sornave_add_benchmark(sornave_render_benchmark
    SOURCES tools/RenderSpeedBenchmark.cpp
    LIBRARIES sornave_render_core
    # The test command's once-through run renders ten-second files.
    SMOKE_ENVIRONMENT SORNAVE_RENDER_BENCHMARK_SECONDS=10)
# The batch case runs the program itself, as a user's shell does.
target_compile_definitions(sornave_render_benchmark PRIVATE SORNAVE_RENDER_EXECUTABLE="$<TARGET_FILE:sornave-render>")
add_dependencies(sornave_render_benchmark sornave-render)
