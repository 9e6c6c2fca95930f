#include "engine/SornaveAudioProcessor.h"
#include "engine/StateFormat.h"

// Saved state: the parameter tree with the target and the two stored thresholds as
// root attributes, wrapped as JUCE's binary XML block.

void SornaveAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    sornave::savedState::writeStoredValues (
        state, { transientThresholdDb, upwardCompThresholdDb, publishedReferenceDb.load() });
    sornave::savedState::writeStateBlock (state, destData);
}

void SornaveAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Any restore, even of unusable data, means the host manages this instance's state:
    // the automatic first learning neither starts later nor, if the host prepared the
    // instance first, goes on to replace the restored target.
    autoLearnPending.store (false);
    const auto endedLearning = endAutomaticLearning();

    restoreState (data, sizeInBytes);

    // Ended like any learning, so an open window takes the target now in force.
    if (endedLearning)
        learnFinished.store (true);
}

void SornaveAudioProcessor::restoreState (const void* data, int sizeInBytes)
{
    const auto xml = sornave::savedState::readStateBlock (data, sizeInBytes, parameters.state.getType());
    if (xml == nullptr)
        return;

    auto restored = juce::ValueTree::fromXml (*xml);
    const auto current = currentParameterValues();
    sornave::savedState::dropNonFiniteParameterValues (restored, current);
    sornave::savedState::addChildrenForUnnamedParameters (restored, current);
    parameters.replaceState (restored);

    const auto values = sornave::savedState::readStoredValues (parameters.state);
    transientThresholdDb = values.transientThresholdDb;
    upwardCompThresholdDb = values.upwardCompThresholdDb;
    storeReferenceDb (values.referenceDb);
}

std::vector<sornave::savedState::ParameterValue> SornaveAudioProcessor::currentParameterValues()
{
    std::vector<sornave::savedState::ParameterValue> values;

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (auto* raw = parameters.getRawParameterValue (ranged->paramID))
                values.push_back ({ ranged->paramID, raw->load() });

    return values;
}
