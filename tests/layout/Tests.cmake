# The subsystems include each other only downwards and no files include each
# other in a circle: a CMake script over the sources (well under a second), and
# the same script over a made-up tree with one of each fault, which it must find.
set(SORNAVE_INCLUDE_CHECK ${CMAKE_CURRENT_SOURCE_DIR}/layout/CheckIncludeLayers.cmake)

# From the bottom up: platform helpers, engine, announcements, editor, format glue,
# and the LV2 entry point, which wraps JUCE's and finds the instance the glue made.
set(SORNAVE_INCLUDE_LEVELS platform engine announcements editor "vst3,aax" lv2)
list(JOIN SORNAVE_INCLUDE_LEVELS "$<SEMICOLON>" levels)

add_test(NAME include_layers
    COMMAND ${CMAKE_COMMAND}
        "-DROOTS=${PROJECT_SOURCE_DIR}/source$<SEMICOLON>${PROJECT_SOURCE_DIR}/packaging"
        "-DLEVELS=${levels}"
        -P ${SORNAVE_INCLUDE_CHECK})

add_test(NAME include_layers_find_each_fault
    COMMAND ${CMAKE_COMMAND}
        "-DROOTS=${CMAKE_CURRENT_SOURCE_DIR}/layout/fixture"
        "-DLEVELS=platform$<SEMICOLON>engine$<SEMICOLON>announcements$<SEMICOLON>editor"
        -P ${SORNAVE_INCLUDE_CHECK})

# The fixture's faults, each named, and nothing else: the count closes the output.
set_tests_properties(include_layers_find_each_fault PROPERTIES
    PASS_REGULAR_EXPRESSION
    "upward: engine/Level.h includes editor/Window.h\nupward: platform/Opener.cpp includes announcements/Banner.h\nunplaced: widgets/ \\(widgets/Knob.h\\) is on no level\ncircle: engine/Chain.h, engine/Ring.h include each other\n.*include layers: 4 problem\\(s\\) in 9 files")

set_tests_properties(include_layers include_layers_find_each_fault PROPERTIES LABELS layout)
