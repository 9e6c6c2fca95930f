/*
 * Turns the two shared parameter descriptions into the layout from which the processor's value
 * tree state creates its host parameters, both showing their values through one decibel formatter.
 */
#include "engine/ParameterLayout.h"
#include "engine/SornaveAudioProcessor.h"

namespace sornave
{
juce::String formatDecibelParameter (float value, int /*maximumStringLength*/)
{
    // One decimal matches the 0.1 step of both parameters, so neighbouring steps read differently:
    // 4.0 dB, then 4.1 dB.
    return juce::String (value, 1) + " dB";
}
} // namespace sornave

juce::AudioProcessorValueTreeState::ParameterLayout SornaveAudioProcessor::createParameterLayout()
{
    using Attributes = juce::AudioParameterFloatAttributes;

    // The label stays empty because the text already carries the unit. Skew 1 keeps the range
    // linear: half travel on push is 3 dB.
    auto dbParameter = [] (const sornave::ParameterDescription& parameter, auto toText) {
        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { parameter.id, 0 }, parameter.name,
            juce::NormalisableRange<float> (parameter.minimum, parameter.maximum, (float) parameter.step, 1.0f, false),
            parameter.defaultValue,
            Attributes()
                .withLabel ({})
                .withCategory (juce::AudioProcessorParameter::genericParameter)
                .withStringFromValueFunction (std::move (toText)));
    };

    // Each parameter owns its own text function, so either can change alone.
    auto pushText = [] (float v, int maxLength) { return sornave::formatDecibelParameter (v, maxLength); };
    auto zoneWidthText = [] (float v, int maxLength) { return sornave::formatDecibelParameter (v, maxLength); };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The order of these calls sets the parameters' order in the host.
    layout.add (dbParameter (sornave::pushParameter, pushText));
    layout.add (dbParameter (sornave::zoneWidthParameter, zoneWidthText));
    return layout;
}
