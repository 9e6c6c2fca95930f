# The LV2 format's own entry point around JUCE's wrapper, and the finishing of
# the description that JUCE's helper writes after each link.

# JUCE's wrapper keeps its descriptor under another name; ours (Lv2Entry.cpp)
# is the one hosts find, and it calls JUCE's.
get_target_property(SORNAVE_JUCE_MODULES juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set_source_files_properties(
    "${SORNAVE_JUCE_MODULES}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp"
    TARGET_DIRECTORY SORNAVE_LV2
    PROPERTIES COMPILE_DEFINITIONS "lv2_descriptor=juceLv2Descriptor")

target_sources(SORNAVE_LV2 PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/Lv2Entry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BlockLengthOption.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ParameterReport.cpp)

# Runs after JUCE's own POST_BUILD step, which writes the .ttl files.
add_custom_command(TARGET SORNAVE_LV2 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DBUNDLE=$<TARGET_FILE_DIR:SORNAVE_LV2>
            -P ${CMAKE_CURRENT_LIST_DIR}/FinishDescription.cmake
    VERBATIM)
