# cmake -DBUNDLE=<folder of the .lv2 bundle> -P FinishDescription.cmake
#
# Finishes the description that JUCE's LV2 helper writes:
# - the plug-in class: JUCE writes lv2:Plugin for every effect; hosts file this
#   one under dynamics when it is also an lv2:CompressorPlugin;
# - parameter defaults and ranges as decimals: JUCE prints 4.0 as "4", an
#   integer literal, which hosts that ask for a float read as no value at all;
# - no nameless preset: JUCE lists one preset per program, and the plug-in's
#   single program has no name (VST3 hosts are offered no program list either).

function(read_ttl name out)
    if(NOT EXISTS "${BUNDLE}/${name}")
        message(FATAL_ERROR "${BUNDLE}/${name} is missing")
    endif()
    file(READ "${BUNDLE}/${name}" text)
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

read_ttl(dsp.ttl dsp)
if(NOT dsp MATCHES "lv2:CompressorPlugin")
    string(REPLACE "\n\ta lv2:Plugin ;\n" "\n\ta lv2:Plugin , lv2:CompressorPlugin ;\n" classed "${dsp}")
    if(classed STREQUAL dsp)
        message(FATAL_ERROR "dsp.ttl: no plug-in class line to extend")
    endif()
    set(dsp "${classed}")
endif()
string(REGEX REPLACE "(\tlv2:(default|minimum|maximum) -?[0-9]+)([ \n])" "\\1.0\\3" dsp "${dsp}")
file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

read_ttl(manifest.ttl manifest)
string(REGEX REPLACE
    "<[^>\n]*>\n\ta pset:Preset ;\n\tlv2:appliesTo <[^>\n]*> ;\n\trdfs:label \"\" ;\n\tstate:state [^\n]*\n\n?"
    "" manifest "${manifest}")
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")
