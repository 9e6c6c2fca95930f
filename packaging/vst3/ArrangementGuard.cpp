/*
 * Passes IAudioProcessor calls on to the attached inner object and adds behaviour in one place,
 * setBusArrangements, where the effect of a refused request is undone. attach() must come before
 * any of these calls, since none of them checks inner for null.
 */
#include "vst3/ArrangementGuard.h"

#include <vector>

namespace sornave::vst3
{
using namespace Steinberg;

// Answered by inner, as are the reference counts, so the guard has no count of its own.
tresult PLUGIN_API ArrangementGuard::queryInterface (const TUID targetIid, void** obj)
{
    return inner->queryInterface (targetIid, obj);
}
uint32 PLUGIN_API ArrangementGuard::addRef() { return inner->addRef(); }
uint32 PLUGIN_API ArrangementGuard::release() { return inner->release(); }

tresult PLUGIN_API ArrangementGuard::setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                                         Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    // Called with processing stopped, on the host's setup thread: allocating is fine here.
    auto arrangementsNow = [this] (Vst::BusDirection direction) {
        std::vector<Vst::SpeakerArrangement> arrangements ((size_t) processor.getBusCount (direction == Vst::kInput));

        for (size_t i = 0; i < arrangements.size(); ++i)
            inner->getBusArrangement (direction, (int32) i, arrangements[i]);

        return arrangements;
    };

    // Taken before the call, because a refused request may already have changed the layout by the
    // time it returns.
    auto inputsBefore = arrangementsNow (Vst::kInput);
    auto outputsBefore = arrangementsNow (Vst::kOutput);

    const auto result = inner->setBusArrangements (inputs, numIns, outputs, numOuts);

    // Comparing first avoids a second call when the refusal changed nothing. With stereo in and
    // out in force, a refused stereo to mono request that leaves mono/mono differs from the
    // snapshot, so stereo/stereo is set again.
    if (result != kResultTrue
        && (arrangementsNow (Vst::kInput) != inputsBefore || arrangementsNow (Vst::kOutput) != outputsBefore))
        inner->setBusArrangements (inputsBefore.data(), (int32) inputsBefore.size(), outputsBefore.data(),
                                   (int32) outputsBefore.size());

    // The host gets the first answer, so it still learns of the refusal whatever the restoring
    // call returned.
    return result;
}

tresult PLUGIN_API ArrangementGuard::getBusArrangement (Vst::BusDirection dir, int32 index,
                                                        Vst::SpeakerArrangement& arr)
{
    return inner->getBusArrangement (dir, index, arr);
}

// clang-format off
tresult PLUGIN_API ArrangementGuard::canProcessSampleSize (int32 symbolicSampleSize) { return inner->canProcessSampleSize (symbolicSampleSize); }
uint32 PLUGIN_API ArrangementGuard::getLatencySamples()                              { return inner->getLatencySamples(); }
tresult PLUGIN_API ArrangementGuard::setupProcessing (Vst::ProcessSetup& setup)      { return inner->setupProcessing (setup); }
tresult PLUGIN_API ArrangementGuard::setProcessing (TBool state)                     { return inner->setProcessing (state); }
tresult PLUGIN_API ArrangementGuard::process (Vst::ProcessData& data)                { return inner->process (data); }
uint32 PLUGIN_API ArrangementGuard::getTailSamples()                                 { return inner->getTailSamples(); }
// clang-format on
} // namespace sornave::vst3
