sornave_add_test_suite(processor_shell_tests
    SOURCES engine/ProcessorShellTest.cpp
    LABELS  engine)
