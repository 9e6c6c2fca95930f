#pragma once

#include "LoudnessMeters.h"
#include "RenderPipeline.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace sornave::render
{
/** Integrated loudness and loudness range of one stream, measured by several
    libebur128 states at once, for streams that arrive faster than one state
    can measure them.

    The stream is cut into segments of a few seconds; worker threads measure
    whole segments with states of their own, and the figures come from all
    the states together (ebur128_loudness_global_multiple and _range_multiple,
    which gate and sort the blocks of every state as one). Each segment's state
    is reset between segments (a change of its parameters, which keeps the
    blocks measured so far) and starts two seconds early, so that its blocks
    fall on the grid a single state would use: the 400 ms gating blocks every
    100 ms and the 3 s short-term blocks every second. A segment's state stops
    1.7 s before the segment's end, where the next one's first gating block
    follows; the two short-term blocks that neither covers come from a small
    range-only state fed the last four seconds. Every block of a single pass is
    then measured exactly once; only the first block of each state sees the
    weighting filter start from rest, which moves the figures by far less than
    their 0.1 LU of resolution (the tests hold the two to 0.01 LU).

    Memory: workers + 2 segments of audio, whatever the stream's length. */
class SegmentedProgramLoudness : public StreamConsumer
{
public:
    /** Long enough that the overlaps cost little (six seconds of every 15 are
        measured twice), short enough that the segments in flight stay small. */
    static constexpr int defaultSegmentSeconds = 15;

    SegmentedProgramLoudness (int numChannels, double sampleRate, int workers,
                              int segmentSeconds = defaultSegmentSeconds);
    ~SegmentedProgramLoudness() override;

    void consume (const juce::AudioBuffer<float>& samples, int start, int numSamples, juce::int64 position) override;
    void finish() override;

    std::optional<double> getIntegratedLufs() const;
    std::optional<double> getRangeLu() const;

private:
    struct Segment
    {
        juce::int64 begin = 0;  // first frame held (two seconds before the segment, but not before 0)
        juce::int64 end = 0;    // the segment's end: frames [begin, end) are held
        juce::int64 filled = 0; // frames held so far, from begin
        bool last = false;
        std::unique_ptr<float[]> frames; // interleaved; left unset until written, so a short stream touches little
    };

    struct Worker
    {
        detail::Ebur128State program; // integrated and range
        detail::Ebur128State edge;    // range only, for the short-term blocks at segment ends
        bool programUsed = false, edgeUsed = false;
        std::thread thread;
    };

    Segment* startSegment (juce::int64 index);
    void dispatch (Segment* segment);
    void work (Worker& worker);
    void measure (Worker& worker, const Segment& segment);
    bool restart (detail::Ebur128State& state, bool& used);
    void stopWorkers();

    const int numChannels;
    const unsigned long rate;
    juce::int64 hop = 0;           // the library's 100 ms, in frames
    juce::int64 segmentLength = 0; // frames

    std::vector<std::unique_ptr<Segment>> storage;
    std::vector<Worker> workers;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Segment*> free, ready;
    bool closing = false;
    std::atomic<bool> failed { false };

    Segment* current = nullptr;   // filling
    Segment* following = nullptr; // the next one, which shares the current one's last two seconds
    juce::int64 currentIndex = 0;
    juce::int64 streamEnd = 0;
};
} // namespace sornave::render
