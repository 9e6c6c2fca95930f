#include "engine/StateFormat.h"

#include <cmath>

namespace sornave::savedState
{
namespace
{
float readFiniteFloat (const juce::ValueTree& state, const juce::Identifier& id, float fallback)
{
    const auto value = (float) (double) state.getProperty (id, (double) fallback);
    return std::isfinite (value) ? value : fallback;
}
} // namespace

void writeStoredValues (juce::ValueTree& state, const StoredValues& values)
{
    state.setProperty (ids::transientThresholdDb, (double) values.transientThresholdDb, nullptr);
    state.setProperty (ids::upwardCompThresholdDb, (double) values.upwardCompThresholdDb, nullptr);
    state.setProperty (ids::referenceDb, (double) values.referenceDb, nullptr);
}

StoredValues readStoredValues (const juce::ValueTree& state)
{
    const StoredValues defaults;
    StoredValues values;
    values.transientThresholdDb = readFiniteFloat (state, ids::transientThresholdDb, defaults.transientThresholdDb);
    values.upwardCompThresholdDb = readFiniteFloat (state, ids::upwardCompThresholdDb, defaults.upwardCompThresholdDb);
    values.referenceDb = readFiniteFloat (state, ids::referenceDb, defaults.referenceDb);
    return values;
}

namespace
{
const juce::Identifier parameterIdKey { "id" };
const juce::Identifier parameterValueKey { "value" };
const juce::Identifier parameterChildType { "PARAM" };
} // namespace

void orderParameterChildren (juce::ValueTree& state, const std::vector<ParameterValue>& parametersInOrder)
{
    int nextIndex = 0;

    for (const auto& parameter : parametersInOrder)
    {
        const auto child = state.getChildWithProperty (parameterIdKey, parameter.id);
        if (! child.isValid())
            continue;

        const auto index = state.indexOf (child);
        if (index != nextIndex)
            state.moveChild (index, nextIndex, nullptr);

        ++nextIndex;
    }
}

void addChildrenForUnnamedParameters (juce::ValueTree& restored, const std::vector<ParameterValue>& current)
{
    for (const auto& parameter : current)
    {
        if (restored.getChildWithProperty (parameterIdKey, parameter.id).isValid())
            continue;

        juce::ValueTree child (parameterChildType);
        child.setProperty (parameterIdKey, parameter.id, nullptr);
        child.setProperty (parameterValueKey, (double) parameter.value, nullptr);
        restored.appendChild (child, nullptr);
    }
}

void writeStateBlock (const juce::ValueTree& state, juce::MemoryBlock& destData)
{
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes, const juce::Identifier& stateType)
{
    if (data == nullptr)
        return {};

    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return {};

    return xml;
}
} // namespace sornave::savedState
