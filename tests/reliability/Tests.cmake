# Host lifecycle torture, hostile input, thread safety, state identity and window
# cycles. scripts/run-sanitizers runs these under AddressSanitizer and
# UndefinedBehaviorSanitizer with the rest of the suite.
sornave_add_test_suite(reliability_tests
    SOURCES
        reliability/HostLifecycleTest.cpp
        reliability/HostileInputTest.cpp
        reliability/ParameterThreadSafetyTest.cpp
        reliability/StateIdentityTest.cpp
        reliability/DamagedStateTest.cpp
        reliability/EditorCyclesTest.cpp
    LABELS reliability)

# The three-thread soak, in a program of its own so that the ThreadSanitizer build
# needs nothing else (scripts/run-sanitizers builds only this target there).
# SORNAVE_SOAK_SECONDS sets its length.
sornave_add_test_suite(reliability_soak_tests
    SOURCES reliability/SoakTest.cpp
    LABELS reliability soak)
