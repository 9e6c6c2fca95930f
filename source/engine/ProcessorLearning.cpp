#include "engine/SornaveAudioProcessor.h"

#include <cmath>
#include <thread>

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

void SornaveAudioProcessor::startLearning() { beginLearning (false); }

void SornaveAudioProcessor::beginLearning (bool automatic)
{
    learningIsAutomatic.store (automatic);
    learner.restart();
    learnFinished.store (false);
    stopLearnRequested.store (false);
    isLearning.store (true, std::memory_order_release);
}

void SornaveAudioProcessor::stopLearning() { stopLearnRequested.store (true); }

void SornaveAudioProcessor::learningStep (float levelDb, int numSamples) noexcept
{
    // Announce the step before looking at the flag (both sequentially consistent): a
    // restore that turns learning off either is seen here or sees this step and waits
    // for it, so no learned target can land after the restored one.
    inLearningStep.store (true);

    if (isLearning.load())
    {
        if (const auto target = learner.addBlock (levelDb, numSamples))
            storeReferenceDb (*target);

        if (learner.hasHeardEnough() || stopLearnRequested.load())
        {
            isLearning.store (false);
            stopLearnRequested.store (false);
            learningIsAutomatic.store (false);
            learnFinished.store (true); // last, so an editor that sees it sees the final target
        }
    }

    inLearningStep.store (false, std::memory_order_release);
}

bool SornaveAudioProcessor::endAutomaticLearning() noexcept
{
    if (! learningIsAutomatic.exchange (false))
        return false;

    isLearning.store (false);

    while (inLearningStep.load())
        std::this_thread::yield(); // a step already under way: a few stores, then done

    stopLearnRequested.store (false);
    return true;
}
