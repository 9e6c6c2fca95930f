# Audio engine: the block-rate and per-sample classes on their own, the processor
# through its host-facing calls, and a literal reference of the chain to compare with.
sornave_add_test_suite(engine_tests
    SOURCES
        engine/ZoneComputerTest.cpp
        engine/RideGainTest.cpp
        engine/SmoothedGainTest.cpp
        engine/TransientLimiterStageTest.cpp
        engine/LearningTest.cpp
        engine/MeterFeedTest.cpp
        engine/StateFormatTest.cpp
        engine/ProcessorLifecycleTest.cpp
        engine/ChainReferenceTest.cpp
        engine/CleanOutputTest.cpp
    LABELS engine)

# Its own process: it replaces the global allocation functions.
sornave_add_test_suite(engine_allocation_tests
    SOURCES engine/AllocationTest.cpp
    LABELS engine)
