#include "engine/ParameterLayout.h"
#include "engine/SornaveAudioProcessor.h"

namespace sornave
{
juce::String formatDecibelParameter (float value, int /*maximumStringLength*/)
{
    return juce::String (value, 1) + " dB";
}
} // namespace sornave

juce::AudioProcessorValueTreeState::ParameterLayout SornaveAudioProcessor::createParameterLayout()
{
    using Attributes = juce::AudioParameterFloatAttributes;

    auto dbParameter = [] (const char* id, const char* name, float start, float end, auto toText)
    {
        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 0 },
            name,
            juce::NormalisableRange<float> (start, end, 0.1f, 1.0f, false),
            4.0f,
            Attributes().withLabel ({})
                        .withCategory (juce::AudioProcessorParameter::genericParameter)
                        .withStringFromValueFunction (std::move (toText)));
    };

    // Each parameter owns its own text function, so either can change alone.
    auto pushText      = [] (float v, int maxLength) { return sornave::formatDecibelParameter (v, maxLength); };
    auto zoneWidthText = [] (float v, int maxLength) { return sornave::formatDecibelParameter (v, maxLength); };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (dbParameter (sornave::paramIds::push,            "Push",       -6.0f, 12.0f, pushText));
    layout.add (dbParameter (sornave::paramIds::bigBracketWidth, "Zone Width",  2.0f, 30.0f, zoneWidthText));
    return layout;
}
