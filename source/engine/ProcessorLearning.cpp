#include "engine/SornaveAudioProcessor.h"

#include <cmath>

// Target and learning. The counters belong to the message thread while isLearning is
// false and to the audio thread while it is true; isLearning hands them over.

void SornaveAudioProcessor::setReferenceDb (float db)
{
    // The target feeds the zone computer: a NaN or Inf would reach the audio.
    if (! std::isfinite (db))
        return;

    storeReferenceDb (db);
}

void SornaveAudioProcessor::storeReferenceDb (float db) noexcept
{
    publishedReferenceDb.store (db);
    referenceDb.store (db);
}

void SornaveAudioProcessor::startLearning()
{
    learner.restart();
    learnFinished.store (false);
    stopLearnRequested.store (false);
    isLearning.store (true, std::memory_order_release);
}

void SornaveAudioProcessor::stopLearning()
{
    stopLearnRequested.store (true);
}

void SornaveAudioProcessor::learningStep (float levelDb, int numSamples) noexcept
{
    if (! isLearning.load (std::memory_order_acquire))
        return;

    if (const auto target = learner.addBlock (levelDb, numSamples))
        storeReferenceDb (*target);

    if (learner.hasHeardEnough() || stopLearnRequested.load())
    {
        isLearning.store (false);
        stopLearnRequested.store (false);
        learnFinished.store (true);   // last, so an editor that sees it sees the final target
    }
}
