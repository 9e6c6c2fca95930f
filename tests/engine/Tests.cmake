# Audio engine: the block-rate and per-sample classes on their own, the processor
# through its host-facing calls, and a literal reference of the chain to compare with.
sornave_add_test_suite(engine_tests
    SOURCES
        engine/ZoneComputerTest.cpp
        engine/RideGainTest.cpp
        engine/SmoothedGainTest.cpp
        engine/TransientSoftenerTest.cpp
        engine/TransientLimiterStageTest.cpp
        engine/LookaheadLimiterTest.cpp
        engine/CeilingPropertyTest.cpp
        engine/BlockLengthTest.cpp
        engine/BypassTest.cpp
        engine/BlockKernelsTest.cpp
        engine/LearningTest.cpp
        engine/MeterFeedTest.cpp
        engine/StateFormatTest.cpp
        engine/ProcessorLifecycleTest.cpp
        engine/ChainReferenceTest.cpp
        engine/CleanOutputTest.cpp
    LABELS engine)

# The next two replace C library functions of their own process, the glibc way; a
# sanitizer runtime replaces the same functions, so they are left out of those builds.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT SORNAVE_SANITIZERS)
    # Its own process: it replaces the global allocation and mutex functions.
    sornave_add_test_suite(engine_allocation_tests
        SOURCES engine/AllocationTest.cpp
        LIBRARIES ${CMAKE_DL_LIBS}
        LABELS engine)

    # Its own process: it interposes log10f and powf to count the calls made per block.
    sornave_add_test_suite(engine_math_call_tests
        SOURCES engine/MathCallCountTest.cpp
        LIBRARIES ${CMAKE_DL_LIBS}
        LABELS engine)
endif()
