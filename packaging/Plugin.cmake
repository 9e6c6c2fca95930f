# The plug-in: one shared-code library (JUCE and our sources, built once) and
# the format wrappers around it. Tests, benchmarks and tools link the same
# shared code through the target `sornave_plugin`.

if(WIN32)
    set(SORNAVE_FORMATS VST3)       # the Windows deliverables are plug-in modules only
else()
    set(SORNAVE_FORMATS VST3 LV2 Standalone)
endif()

set(SORNAVE_AAX_SDK "" CACHE PATH "Path to Avid's AAX SDK; AAX is built only when this is set")
if(SORNAVE_AAX_SDK AND MINGW)
    message(STATUS "SORNAVE: the AAX SDK library needs MSVC; the MinGW build makes VST3 only")
elseif(SORNAVE_AAX_SDK)
    juce_set_aax_sdk_path("${SORNAVE_AAX_SDK}")
    list(APPEND SORNAVE_FORMATS AAX)
    message(STATUS "SORNAVE: AAX SDK at ${SORNAVE_AAX_SDK}, building AAX")
else()
    message(STATUS "SORNAVE: no AAX SDK given (SORNAVE_AAX_SDK), skipping AAX")
endif()

juce_add_plugin(SORNAVE
    PRODUCT_NAME              "${SORNAVE_PRODUCT_NAME}"
    PLUGIN_NAME               "${SORNAVE_PRODUCT_NAME}"
    DESCRIPTION               "${SORNAVE_DESCRIPTION}"
    COMPANY_NAME              "${SORNAVE_COMPANY_NAME}"
    COMPANY_WEBSITE           "${SORNAVE_MAKER_WEBSITE}"
    COMPANY_EMAIL             "${SORNAVE_MAKER_EMAIL}"
    BUNDLE_ID                 "${SORNAVE_BUNDLE_ID}"
    VERSION                   "${SORNAVE_VERSION}"
    PLUGIN_MANUFACTURER_CODE  "${SORNAVE_MANUFACTURER_CODE}"
    PLUGIN_CODE               "${SORNAVE_PLUGIN_CODE}"
    FORMATS                   ${SORNAVE_FORMATS}
    IS_SYNTH                  FALSE
    NEEDS_MIDI_INPUT          FALSE
    NEEDS_MIDI_OUTPUT         FALSE
    IS_MIDI_EFFECT            FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES           ${SORNAVE_VST3_CATEGORIES}
    AAX_IDENTIFIER            "${SORNAVE_AAX_IDENTIFIER}"
    AAX_CATEGORY              ${SORNAVE_AAX_CATEGORY}
    LV2URI                    "${SORNAVE_LV2_URI}"
    NEEDS_CURL                ${UNIX}
    NEEDS_WEB_BROWSER         FALSE
    COPY_PLUGIN_AFTER_BUILD   FALSE)

configure_file(${CMAKE_CURRENT_LIST_DIR}/PluginIdentity.h.in
               ${CMAKE_BINARY_DIR}/generated/PluginIdentity.h @ONLY)

target_include_directories(SORNAVE PRIVATE ${CMAKE_BINARY_DIR}/generated)

target_compile_definitions(SORNAVE
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=0
        # Debian's JUCE ignores LV2URI in the binary; keep the binary and the .ttl in step.
        JucePlugin_LV2URI="${SORNAVE_LV2_URI}")

if(UNIX AND NOT APPLE)
    target_compile_definitions(SORNAVE PUBLIC JUCE_USE_CURL=1 JUCE_USE_FLAC=1)
    target_link_libraries(SORNAVE PRIVATE FLAC)
    # The Standalone can play through a JACK server (JUCE loads libjack when it
    # runs). The flag is read only inside the audio-devices module, so it is set
    # on that one file and the rest of the shared code keeps its cached build.
    set_source_files_properties(${JUCE_MODULES_DIR}/juce_audio_devices/juce_audio_devices.cpp
        TARGET_DIRECTORY SORNAVE
        PROPERTIES COMPILE_DEFINITIONS JUCE_JACK=1)
else()
    target_compile_definitions(SORNAVE PUBLIC JUCE_USE_CURL=0 JUCE_USE_FLAC=0)
endif()

target_link_libraries(SORNAVE
    PRIVATE
        sornave_resources
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_cryptography
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# `sornave_plugin` hands the shared code to tests, benchmarks and tools with the
# include paths and definitions it was compiled with, without compiling the
# JUCE modules a second time.
add_library(sornave_plugin INTERFACE)
target_link_libraries(sornave_plugin INTERFACE SORNAVE sornave_resources)
target_include_directories(sornave_plugin INTERFACE
    $<TARGET_PROPERTY:SORNAVE,INCLUDE_DIRECTORIES>)
target_compile_definitions(sornave_plugin INTERFACE
    $<TARGET_PROPERTY:SORNAVE,COMPILE_DEFINITIONS>)

# Windows: image libraries, version resource and probe of the cross build; on
# the build machine: the optional target that drives that cross build.
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/windows/Windows.cmake)
else()
    include(${CMAKE_CURRENT_LIST_DIR}/windows/CrossBuild.cmake)
endif()

# LV2: our entry point around JUCE's and the finished description.
if(TARGET SORNAVE_LV2)
    include(${CMAKE_CURRENT_LIST_DIR}/lv2/Lv2.cmake)
endif()

# What the AAX host receives, as plain data (tested without the AAX SDK).
include(${CMAKE_CURRENT_LIST_DIR}/aax/AaxDescription.cmake)
