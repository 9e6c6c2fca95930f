# The built LV2 against a peer lookahead limiter (x42-plugins), both in a lilv host of
# our own that links no JUCE. Run: build/benchmarks/lv2_peer_benchmark [rounds] [seconds]
if(NOT TARGET SORNAVE_LV2)
    return()
endif()

find_package(PkgConfig REQUIRED)
pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)

add_executable(lv2_peer_benchmark lv2/Lv2PeerBenchmark.cpp lv2/LilvHost.cpp)
target_link_libraries(lv2_peer_benchmark PRIVATE PkgConfig::LILV)
target_include_directories(lv2_peer_benchmark PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(lv2_peer_benchmark PRIVATE
    SORNAVE_LV2_BUNDLE="$<TARGET_FILE_DIR:SORNAVE_LV2>"
    SORNAVE_LV2_URI="${SORNAVE_LV2_URI}")
add_dependencies(lv2_peer_benchmark SORNAVE_LV2)
# The test command's once-through run: one round over a tenth of a second.
sornave_add_benchmark_run(lv2_peer_benchmark COMMAND lv2_peer_benchmark 1 0.1)
