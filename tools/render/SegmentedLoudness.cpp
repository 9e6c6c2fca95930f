/*
 * Measures one stream's loudness on several threads by cutting it into overlapping segments. The
 * feeding thread copies samples into the current segment, and near its end also into the following
 * one; full segments go through the ready queue to the workers and come back through the free
 * queue. One mutex guards both queues and the closing flag, while each worker alone touches its
 * libebur128 states. Pieces must arrive in order and without gaps, then finish() must run before
 * the figures are read, because the getters take no lock.
 */
#include "SegmentedLoudness.h"

#include <algorithm>
#include <cmath>

#include <pthread.h>

namespace sornave::render
{
namespace
{
constexpr int programMode = EBUR128_MODE_I | EBUR128_MODE_LRA;
constexpr int edgeMode = EBUR128_MODE_LRA; // no gating blocks: those would count twice

// In the library's 100 ms hops.
constexpr juce::int64 lead = 20;       // a segment's state starts this far before the segment
// The next state starts 20 hops before this end and completes its first 400 ms block 16 hops
// before it, so stopping at 17 neither repeats nor skips a block.
constexpr juce::int64 stopBefore = 17; // and stops this far before its end
constexpr juce::int64 edgeSpan = 40;   // the range-only state's four seconds
constexpr juce::int64 hopsPerSecond = 10;

unsigned long libraryRate (double sampleRate)
{
    // The result 0 marks a rate that is not finite or out of range; the constructor records it as
    // a failure, so both getters return nothing.
    return std::isfinite (sampleRate) && sampleRate >= 16.0 && sampleRate <= 2822400.0
        ? (unsigned long) std::lround (sampleRate)
        : 0;
}
} // namespace

SegmentedProgramLoudness::SegmentedProgramLoudness (int channels, double sampleRate, int numWorkers, int segmentSeconds)
    : numChannels (channels),
      rate (libraryRate (sampleRate)),
      workers ((size_t) std::max (1, numWorkers))
{
    // Rounds to the nearest frame: 44100 gives 4410, and 11025 gives 1103. A different rounding
    // would shift the segments off the library's block grid.
    hop = (juce::int64) ((rate + 5) / 10); // as the library counts 100 ms
    // At least five seconds, so that the four-second edge span fits even into the first segment,
    // which has no lead before it. Fifteen seconds at 48 kHz make 720000 frames.
    segmentLength = std::max<juce::int64> (segmentSeconds, 5) * hopsPerSecond * hop;

    // One filling, the next sharing its last two seconds, and one per worker.
    const auto capacity = (size_t) (segmentLength + lead * hop) * (size_t) std::max (1, channels);
    for (size_t i = 0; i < workers.size() + 2; ++i)
    {
        auto segment = std::make_unique<Segment>();
        segment->frames.reset (new float[capacity]);
        free.push_back (segment.get());
        storage.push_back (std::move (segment));
    }

    if (rate == 0 || channels < 1)
        failed = true;

    // Started last, when the pool is filled. The threads keep references to elements of the
    // vector, which therefore must not grow or move afterwards.
    for (auto& worker : workers)
        worker.thread = std::thread ([this, &worker] {
            ::pthread_setname_np (::pthread_self(), "render-loudness");
            work (worker);
        });
}

SegmentedProgramLoudness::~SegmentedProgramLoudness() { stopWorkers(); }

// Called by finish() and again by the destructor; the joinable() test makes the second call
// harmless.
void SegmentedProgramLoudness::stopWorkers()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        closing = true;
    }
    changed.notify_all();

    for (auto& worker : workers)
        if (worker.thread.joinable())
            worker.thread.join();
}

SegmentedProgramLoudness::Segment* SegmentedProgramLoudness::startSegment (juce::int64 index)
{
    std::unique_lock<std::mutex> lock (mutex);
    // Holds the feeding thread back while all segments are in use, which is what bounds the memory
    // when measuring is slower than the stream.
    changed.wait (lock, [this] { return ! free.empty(); });
    auto* segment = free.front();
    free.pop_front();
    lock.unlock();

    // At 48 kHz with 15 s segments, index 1 covers frames 624000 to 1440000: its own 720000 and
    // the 96000 before them.
    segment->begin = std::max<juce::int64> (0, index * segmentLength - lead * hop);
    segment->end = (index + 1) * segmentLength;
    segment->filled = 0;
    segment->last = false;
    return segment;
}

void SegmentedProgramLoudness::dispatch (Segment* segment)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ready.push_back (segment);
    }
    // Workers and the feeding thread wait on the same condition variable, so waking just one could
    // wake the wrong side.
    changed.notify_all();
}

void SegmentedProgramLoudness::consume (const juce::AudioBuffer<float>& samples, int start, int numSamples,
                                        juce::int64 position)
{
    if (current == nullptr)
        current = startSegment (currentIndex = 0);

    const auto copyInto = [&] (Segment& segment) {
        // The part of [position, position + numSamples) this segment still takes.
        const auto from = std::max (position, segment.begin + segment.filled);
        const auto to = std::min (position + numSamples, segment.end);
        if (from >= to)
            return;

        auto* destination = segment.frames.get() + (size_t) (from - segment.begin) * (size_t) numChannels;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* source = samples.getReadPointer (ch, start + (int) (from - position));
            for (juce::int64 i = 0; i < to - from; ++i)
                destination[(size_t) i * (size_t) numChannels + (size_t) ch] = source[i];
        }
        segment.filled = to - segment.begin;
    };

    for (;;)
    {
        // Must come before the copying, or the start of the overlap would be lost. In the first 15
        // s segment at 48 kHz this happens once the piece reaches past frame 624000. It also
        // ensures that a next segment exists whenever the current one is full.
        if (following == nullptr && position + numSamples > (currentIndex + 1) * segmentLength - lead * hop)
            following = startSegment (currentIndex + 1);

        copyInto (*current);
        if (following != nullptr)
            copyInto (*following);

        if (current->begin + current->filled < current->end)
            break;

        // Complete: the next segment takes over, and may need more of this piece.
        dispatch (current);
        current = following;
        following = nullptr;
        ++currentIndex;
    }

    streamEnd = position + numSamples;
}

void SegmentedProgramLoudness::finish()
{
    if (current != nullptr)
    {
        // The stream ends inside this segment, which is measured to its end;
        // a next one started early is not needed.
        current->end = current->begin + current->filled;
        // Makes measure() run the program state to the very end and skip the edge state, as no
        // later segment will cover those blocks.
        current->last = true;
        dispatch (current);
        current = nullptr;
    }

    if (following != nullptr)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        free.push_back (following);
        following = nullptr;
    }

    stopWorkers(); // once they have measured what is ready
}

void SegmentedProgramLoudness::work (Worker& worker)
{
    for (;;)
    {
        Segment* segment = nullptr;
        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait (lock, [this] { return closing || ! ready.empty(); });
            // Closing alone does not end the thread: it leaves only when the queue is empty, so
            // segments handed over before finish() are still measured.
            if (ready.empty())
                return;
            segment = ready.front();
            ready.pop_front();
        }

        // Runs without the lock, so that the other workers and the feeding thread can go on
        // meanwhile.
        measure (worker, *segment);

        {
            const std::lock_guard<std::mutex> lock (mutex);
            free.push_back (segment);
        }
        changed.notify_all();
    }
}

// Readies a state for a segment that does not continue the audio it saw before. A new state needs
// no reset. The used flag also tells the getters which states to include.
bool SegmentedProgramLoudness::restart (detail::Ebur128State& state, bool& used)
{
    if (state == nullptr)
        return false;

    if (used)
    {
        // A change of parameters starts the state afresh and keeps its blocks:
        // away to a neighbouring rate and back.
        const auto other = rate > 16 ? rate - 1 : rate + 1;
        // The library refuses a change to the values already set, hence the detour through another
        // rate. At 16, the lowest rate accepted here, the detour goes up instead of down.
        if (ebur128_change_parameters (state.get(), (unsigned int) numChannels, other) != EBUR128_SUCCESS
            || ebur128_change_parameters (state.get(), (unsigned int) numChannels, rate) != EBUR128_SUCCESS)
            return false;
    }

    used = true;
    return true;
}

void SegmentedProgramLoudness::measure (Worker& worker, const Segment& segment)
{
    // One failure spoils the whole result, so the remaining segments are only passed back to the
    // pool.
    if (failed.load())
        return;

    if (worker.program == nullptr)
        worker.program.reset (ebur128_init ((unsigned int) numChannels, rate, programMode));
    if (worker.edge == nullptr)
        worker.edge.reset (ebur128_init ((unsigned int) numChannels, rate, edgeMode));

    const auto framesFrom = [&] (juce::int64 frame) {
        return segment.frames.get() + (size_t) (frame - segment.begin) * (size_t) numChannels;
    };

    auto ok = restart (worker.program, worker.programUsed);
    // A first segment ending at frame 720000 (48 kHz, 15 s) is fed up to 638400. The next state
    // starts at 624000 and completes its first gating block at 643200, exactly one hop later.
    const auto programEnd = segment.last ? segment.end : segment.end - stopBefore * hop;
    if (ok && programEnd > segment.begin)
        ok = ebur128_add_frames_float (worker.program.get(), framesFrom (segment.begin),
                                       (size_t) (programEnd - segment.begin))
            == EBUR128_SUCCESS;

    if (ok && ! segment.last)
    {
        // Four seconds hold two short-term blocks. With the segment ending at 720000 they start
        // from 528000 and end at 672000 and 720000; the program state's last one ended at 624000.
        const auto edgeBegin = segment.end - edgeSpan * hop;
        ok = restart (worker.edge, worker.edgeUsed)
            && ebur128_add_frames_float (worker.edge.get(), framesFrom (edgeBegin), (size_t) (segment.end - edgeBegin))
                == EBUR128_SUCCESS;
    }

    if (! ok)
        failed.store (true);
}

// Takes the program states only, as the library needs the integrated mode in every state it
// combines. Silence gives minus infinity, returned as no value.
std::optional<double> SegmentedProgramLoudness::getIntegratedLufs() const
{
    std::vector<ebur128_state*> states;
    for (const auto& worker : workers)
        if (worker.programUsed)
            states.push_back (worker.program.get());

    double lufs = 0.0;
    if (failed.load() || states.empty()
        || ebur128_loudness_global_multiple (states.data(), states.size(), &lufs) != EBUR128_SUCCESS)
        return std::nullopt;
    return std::isfinite (lufs) ? std::optional<double> (lufs) : std::nullopt;
}

// Adds the edge states, without which the short-term blocks at the segment ends would be missing
// from the range.
std::optional<double> SegmentedProgramLoudness::getRangeLu() const
{
    std::vector<ebur128_state*> states;
    for (const auto& worker : workers)
    {
        if (worker.programUsed)
            states.push_back (worker.program.get());
        if (worker.edgeUsed)
            states.push_back (worker.edge.get());
    }

    double range = 0.0;
    if (failed.load() || states.empty()
        || ebur128_loudness_range_multiple (states.data(), states.size(), &range) != EBUR128_SUCCESS)
        return std::nullopt;
    return std::isfinite (range) ? std::optional<double> (range) : std::nullopt;
}
} // namespace sornave::render
