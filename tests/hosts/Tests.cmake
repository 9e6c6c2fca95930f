# The plug-in in real hosts, driven the way a user meets it. Each suite runs only
# when its host is installed (scripts/install-deps test installs them), and not in
# the sanitizer builds: a host's own process has no sanitizer runtime to load an
# instrumented plug-in with.
if(SORNAVE_SANITIZERS)
    return()
endif()

# Ardour 7: sessions built with its Lua tool, bounced with its export tool, the
# VST3 and the LV2 from this build folder. One fixture makes and bounces every
# session; each check then reads its results.
find_program(SORNAVE_ARDOUR_LUA ardour7-lua)
find_program(SORNAVE_ARDOUR_EXPORT ardour7-export)
find_package(Python3 COMPONENTS Interpreter)
if(SORNAVE_ARDOUR_LUA AND SORNAVE_ARDOUR_EXPORT AND Python3_FOUND AND TARGET sornave-render)
    set(suite ${CMAKE_CURRENT_SOURCE_DIR}/hosts/ardour/ardour_suite.py)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/ardour)

    add_test(NAME ardour.bounce
        COMMAND ${Python3_EXECUTABLE} -B ${suite} prepare ${work}
                --lv2 $<TARGET_FILE_DIR:SORNAVE_LV2>
                --vst3-module $<TARGET_FILE:SORNAVE_VST3>
                --render $<TARGET_FILE:sornave-render>)
    set_tests_properties(ardour.bounce PROPERTIES FIXTURES_SETUP ardour LABELS ardour TIMEOUT 600)

    execute_process(COMMAND ${Python3_EXECUTABLE} -B ${suite} checks
                    OUTPUT_VARIABLE checks OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(checks)
    foreach(check IN LISTS checks)
        string(REPLACE ":" "." name "${check}")
        add_test(NAME ardour.${name} COMMAND ${Python3_EXECUTABLE} -B ${suite} check ${work} ${check})
        set_tests_properties(ardour.${name} PROPERTIES FIXTURES_REQUIRED ardour LABELS ardour)
    endforeach()
else()
    message(STATUS "SORNAVE: Ardour 7 (ardour7-lua, ardour7-export) not found; skipping the Ardour suite")
endif()

# Audacity 3.2 (LV2 only in Debian's build): its scan must list the bundle as
# valid, and an effect run through its scripting pipe must sound like
# sornave-render at Audacity's block size. Takes about 30 s.
find_program(SORNAVE_AUDACITY audacity)
find_program(SORNAVE_XVFB_RUN xvfb-run)
if(SORNAVE_AUDACITY AND SORNAVE_XVFB_RUN AND Python3_FOUND AND TARGET sornave-render)
    add_test(NAME audacity.scan-and-process
        COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_SOURCE_DIR}/hosts/audacity/audacity_check.py
                ${CMAKE_CURRENT_BINARY_DIR}/audacity
                --lv2 $<TARGET_FILE_DIR:SORNAVE_LV2>
                --render $<TARGET_FILE:sornave-render>)
    set_tests_properties(audacity.scan-and-process PROPERTIES LABELS audacity TIMEOUT 400)
else()
    message(STATUS "SORNAVE: Audacity or xvfb-run not found; skipping the Audacity check")
endif()
