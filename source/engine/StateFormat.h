#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace sornave::savedState
{
/** Root attributes of the saved state besides the parameters. */
namespace ids
{
inline const juce::Identifier transientThresholdDb { "transientThresholdDb" };
inline const juce::Identifier upwardCompThresholdDb { "upwardCompThresholdDb" };
inline const juce::Identifier referenceDb { "referenceDb" };
} // namespace ids

/** The values the state carries next to the parameters, with their defaults. */
struct StoredValues
{
    float transientThresholdDb = 6.0f;
    float upwardCompThresholdDb = -36.0f;
    float referenceDb = -31.0f;
};

/** Sets the three attributes on a state tree, in this order, as double properties. */
void writeStoredValues (juce::ValueTree& state, const StoredValues& values);

/** Reads the three attributes the way JUCE converts properties to numbers. A missing
    attribute gives its default; so does one that is not a finite float ("nan", "inf",
    or beyond the float range), which would otherwise reach the audio. */
StoredValues readStoredValues (const juce::ValueTree& state);

/** A parameter as the state tree names it, with its current value in its own units. */
struct ParameterValue
{
    juce::String id;
    float value;
};

/** Moves the parameters' children of the live tree into parameter order. JUCE 7 builds
    them in ID order, which would save "bigBracketWidth" before "push". */
void orderParameterChildren (juce::ValueTree& state, const std::vector<ParameterValue>& parametersInOrder);

/** Gives every parameter that no child of a tree about to be restored names a child with
    its current value, so that the restore keeps that value. (JUCE 7 would otherwise add
    a child without a value and reset the parameter to its default.) */
void addChildrenForUnnamedParameters (juce::ValueTree& restored, const std::vector<ParameterValue>& current);

/** Removes a "value" that is not a finite float ("nan", "inf", beyond the float range)
    from every child of a tree about to be restored whose id names a parameter, so that
    the parameter takes its default instead of a value that is not a number. */
void dropNonFiniteParameterValues (juce::ValueTree& restored, const std::vector<ParameterValue>& parameters);

/** The state block: a JUCE binary-wrapped XML document. */
void writeStateBlock (const juce::ValueTree& state, juce::MemoryBlock& destData);

/** The XML of a state block, or null when the block is unusable or its root is not
    stateType (compared without regard to case). */
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes, const juce::Identifier& stateType);
} // namespace sornave::savedState
