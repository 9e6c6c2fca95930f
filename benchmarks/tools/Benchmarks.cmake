# Speed of sornave-render: a 10-minute stereo 48 kHz file, reported as a
# multiple of real time (counter x_realtime). Run: build/benchmarks/sornave_render_benchmark
if(NOT TARGET sornave_render_core)
    return()
endif()

sornave_add_benchmark(sornave_render_benchmark
    SOURCES tools/RenderSpeedBenchmark.cpp
    LIBRARIES sornave_render_core)
