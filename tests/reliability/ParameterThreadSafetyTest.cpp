// Hosts set parameters from their UI or automation threads while the audio thread
// is inside processBlock. Every value the audio thread reads must be one that was
// set, and the value that stays is the one set last.

#include "engine/ParameterLayout.h"
#include "reliability/support/HostChecks.h"
#include "reliability/support/SpeechSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace sornave::reliability;

namespace
{
/** The host's side of the parameter notifications. */
struct HostRecorder : juce::AudioProcessorListener
{
    // Listener callbacks run on the thread that sets the parameter. In the automation test the
    // audio thread and the test thread can both be in here at once, so every field has to be
    // atomic.
    std::atomic<int> changes { 0 }, gestureBegins { 0 }, gestureEnds { 0 };
    // The slot is the parameter's index in the processor, and the tests read it with an index into
    // ranges[], so both orders must match. -1 lies outside the normalised 0 to 1 range and marks a
    // slot that no callback has written yet.
    std::atomic<float> lastNormalised[2] { { -1.0f }, { -1.0f } };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override
    {
        // The check keeps an index beyond the two slots from writing past the array. Such a change
        // is still counted below, so it would upset the exact count of 500.
        if (index >= 0 && index < 2)
            lastNormalised[index] = newValue;
        ++changes;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }
};

struct Range
{
    const char* id;
    float start, end;
};

// The order matters: 0 is push and 1 is the width, and the same index also selects the entry in
// lastSet and in HostRecorder::lastNormalised.
const Range ranges[] = { { sornave::pushParameter.id, sornave::pushParameter.minimum, sornave::pushParameter.maximum },
                         { sornave::zoneWidthParameter.id, sornave::zoneWidthParameter.minimum,
                           sornave::zoneWidthParameter.maximum } };

/** Limited to the range and snapped to the 0.1 dB grid, as the parameter must store it. */
float legalValue (const Range& r, float v)
{
    // Clamping comes first, so a value outside the range lands on an end. The grid is counted from
    // the start of the range: with a start of 0, 3.14 is 31.4 steps, adding 0.5 and flooring gives
    // 31, and the result is 3.1.
    const auto clamped = std::min (std::max (v, r.start), r.end);
    return r.start + 0.1f * std::floor ((clamped - r.start) / 0.1f + 0.5f);
}

bool isLegal (const Range& r, float v)
{
    // NaN would pass both range comparisons, since they are false for it, so it has to be caught
    // by isfinite. The small margin allows for float rounding at the ends.
    if (! std::isfinite (v) || v < r.start - 1.0e-4f || v > r.end + 1.0e-4f)
        return false;

    // A value 0.25 above the start is 2.5 steps, half a step off the grid, and fails. One 0.3
    // above it is 3 steps within rounding and passes.
    const auto steps = (v - r.start) / 0.1f;
    return std::abs (steps - std::round (steps)) < 1.0e-3f;
}

/** The plain value written for a parameter in a saved state block. */
float savedValue (SornaveAudioProcessor& p, const char* id)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());

    if (xml != nullptr)
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == id)
                return (float) child->getDoubleAttribute ("value");

    // NaN is within no tolerance of anything, so a block that cannot be read or a missing child
    // fails the EXPECT_NEAR of the caller.
    return std::numeric_limits<float>::quiet_NaN();
}
} // namespace

TEST (ParameterThreadSafety, FiveHundredNotifyingSetsDuringProcessingLeaveTheLastValue)
{
    SornaveAudioProcessor p;
    HostRecorder host;
    p.addListener (&host);
    prepareLikeAHost (p, 48000.0, 64);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 }, tornReads { 0 }, badBlocks { 0 };
    const auto* rawPush = p.parameters.getRawParameterValue ("push");
    const auto* rawWidth = p.parameters.getRawParameterValue ("bigBracketWidth");

    std::thread audio ([&] {
        SpeechSource speech (48000.0, 1.0, 40);
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        while (running.load())
        {
            speech.fill (buffer, 64);
            p.processBlock (buffer, midi);

            // Both parameters are checked after each block, whichever one the setter is changing.
            // A block with two illegal values still counts as one.
            if (! isLegal (ranges[0], rawPush->load()) || ! isLegal (ranges[1], rawWidth->load()))
                ++tornReads;
            if (findBadSample (buffer).found())
                ++badBlocks;

            // Counted last, so a block that the test thread sees in this counter has already been
            // checked.
            ++blocks;
        }
    });

    // Processing must be under way before the first set, or the setter could finish before the
    // audio thread has started.
    while (blocks.load() < 10)
        std::this_thread::yield();

    // 500 sets, half per parameter, with values off the grid and outside the range.
    float lastSet[2] = { 0.0f, 0.0f };
    TestRandom random (500);
    const auto blocksBefore = blocks.load();

    std::thread setter ([&] {
        for (int i = 0; i < 500; ++i)
        {
            // Even turns set push and odd ones the width, so the values that must remain are those
            // of turns 498 and 499.
            const auto which = i % 2;
            const auto& r = ranges[which];
            const auto value = random.uniform (r.start - 3.0f, r.end + 3.0f);
            setParameterNotifyingHost (p, r.id, value);
            // A plain float is enough: only the setter writes it, and the test thread reads it
            // after setter.join(), which orders the two.
            lastSet[which] = value;

            if (i % 16 == 0)
                std::this_thread::yield();
        }
    });
    setter.join();

    const auto blocksDuringSets = blocks.load() - blocksBefore;
    // Twenty more blocks run with no further sets, so the checks also cover the values that stay.
    const auto settledAt = blocks.load() + 20;
    while (blocks.load() < settledAt)
        std::this_thread::yield();

    running = false;
    audio.join();
    // The recorder is declared after the processor and so is destroyed before it. It must be
    // unregistered first, or the processor would keep a dangling listener.
    p.removeListener (&host);

    EXPECT_GT (blocksDuringSets, 0) << "the sets did not overlap the processing";
    EXPECT_EQ (tornReads.load(), 0);
    EXPECT_EQ (badBlocks.load(), 0);
    // Each set must give one notification inside one gesture, even when clamping makes it repeat
    // the previous value.
    EXPECT_EQ (host.changes.load(), 500);
    EXPECT_EQ (host.gestureBegins.load(), 500);
    EXPECT_EQ (host.gestureEnds.load(), 500);

    for (int which = 0; which < 2; ++which)
    {
        const auto& r = ranges[which];
        const auto expected = legalValue (r, lastSet[which]);
        auto* parameter = p.parameters.getParameter (r.id);

        EXPECT_NEAR (parameterValue (p, r.id), expected, 1.0e-4f) << r.id;
        EXPECT_NEAR (p.parameters.getRawParameterValue (r.id)->load(), expected, 1.0e-4f) << r.id;
        // The host is told normalised values, so the last one goes back through the parameter's
        // own mapping before it is compared in plain units.
        EXPECT_NEAR (parameter->convertFrom0to1 (host.lastNormalised[which].load()), expected, 1.0e-4f)
            << r.id << ": the host was last told of another value";
        EXPECT_NEAR (savedValue (p, r.id), expected, 1.0e-4f) << r.id;
    }
}

TEST (ParameterThreadSafety, AutomationOnTheAudioThreadAndSetsFromAnotherThreadDoNotTear)
{
    // VST3 hosts deliver automation inside process(): the wrapper sets the value on the
    // audio thread and tells the listeners, while the host's UI may set the other one.
    SornaveAudioProcessor p;
    HostRecorder host;
    p.addListener (&host);
    prepareLikeAHost (p, 44100.0, 32);

    auto* push = p.parameters.getParameter ("push");
    auto* width = p.parameters.getParameter ("bigBracketWidth");
    std::atomic<bool> running { true };
    std::atomic<int> tornReads { 0 }, badBlocks { 0 };

    std::thread audio ([&] {
        SpeechSource speech (44100.0, 1.0, 41);
        juce::AudioBuffer<float> buffer (2, 32);
        juce::MidiBuffer midi;
        // Each thread has its own generator, since sharing one would itself be a data race.
        TestRandom random (41);

        // At least 2000 blocks run even if the 500 sets below finish sooner.
        for (int block = 0; running.load() || block < 2000; ++block)
        {
            const auto normalised = random.uniform (0.0f, 1.0f);
            // setValue changes the value without telling anyone; the second call informs the
            // listeners, on this same thread.
            push->setValue (normalised);
            push->sendValueChangedMessageToListeners (normalised);

            speech.fill (buffer, 32);
            p.processBlock (buffer, midi);

            // Only the width is checked here, because it is the one written by the other thread.
            // Push was set by this thread just above.
            if (! isLegal (ranges[1], p.parameters.getRawParameterValue ("bigBracketWidth")->load()))
                ++tornReads;
            if (findBadSample (buffer).found())
                ++badBlocks;
        }
    });

    TestRandom random (42);
    float lastWidth = 0.0f;
    for (int i = 0; i < 500; ++i)
    {
        lastWidth = random.uniform (sornave::zoneWidthParameter.minimum, sornave::zoneWidthParameter.maximum);
        setParameterNotifyingHost (p, "bigBracketWidth", lastWidth);
    }

    running = false;
    audio.join();
    p.removeListener (&host);

    EXPECT_EQ (tornReads.load(), 0);
    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_NEAR (parameterValue (p, "bigBracketWidth"), legalValue (ranges[1], lastWidth), 1.0e-4f);
    EXPECT_NEAR (width->convertFrom0to1 (host.lastNormalised[1].load()), legalValue (ranges[1], lastWidth), 1.0e-4f);
    // The last push value is random and depends on how many blocks ran, so it can only be checked
    // for being legal.
    EXPECT_TRUE (isLegal (ranges[0], parameterValue (p, "push")));
}
