# Audio engine cost per frame, and the floor kernel it is measured against.
sornave_add_benchmark(engine_benchmarks SOURCES engine/EngineBenchmark.cpp)
# shares the test suite's signal generator and literal reference of the chain
target_include_directories(engine_benchmarks PRIVATE ${PROJECT_SOURCE_DIR}/tests)
