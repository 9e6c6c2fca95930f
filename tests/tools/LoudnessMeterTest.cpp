/*
 * Builds test signals in memory and checks three loudness figures on them: integrated loudness,
 * range and true peak. One group runs whole buffers through measure and compares the result with
 * stated values. A second feeds TruePeakMeter directly and demands the same peak from the
 * screening meter as from one that passes everything on, or checks the bound behind the screening.
 * The last runs measure again with several workers and compares with a single one. Both feeding
 * helpers cut the signal into pieces and call finish before they read a figure.
 */
#include "support/RenderTestSupport.h"

#include "LoudnessLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace sornave::render;
using namespace sornave::render::testing;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** A sine per stretch: {seconds, dBFS of the sine's peak}, both channels alike. */
juce::AudioBuffer<float> sineSteps (double rate, int channels, double hz, std::vector<std::pair<double, double>> steps,
                                    double phase = 0.0)
{
    // The length is the rounded sum of the steps, while the loop below rounds each step by itself.
    // Its second limit keeps those separate roundings from writing past the buffer.
    double total = 0.0;
    for (const auto& s : steps)
        total += s.first;

    juce::AudioBuffer<float> buffer (channels, (int) std::lround (total * rate));
    // The index runs on through all steps, so the sine keeps its phase where the level changes and
    // a step brings no jump of its own.
    juce::int64 i = 0;
    for (const auto& [seconds, db] : steps)
    {
        // Converts dBFS to a linear peak: -20 gives 0.1, and -6 gives about 0.501.
        const auto amplitude = std::pow (10.0, db / 20.0);
        const auto end = i + (juce::int64) std::lround (seconds * rate);
        for (; i < end && i < buffer.getNumSamples(); ++i)
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, (int) i,
                                  (float) (amplitude * std::sin (2.0 * pi * hz * (double) i / rate + phase)));
    }
    return buffer;
}

/** The figures as a render gets them: the stream in pieces, the integrated
    loudness and range by one state or split over workers, a true peak per channel. */
LoudnessFigures measure (const juce::AudioBuffer<float>& audio, double rate, int pieceLength = 4800, int workers = 1)
{
    // The lanes are plain pointers obtained from this object, so it stays in scope until the
    // figures have been read.
    const StreamLoudness loudness (audio.getNumChannels(), rate, workers);
    std::vector<StreamConsumer*> lanes;
    loudness.addTo (lanes);

    // Every lane gets a piece before the next piece starts. The last one may be short: 800 samples
    // in pieces of 7 end with a piece of 2.
    for (int start = 0; start < audio.getNumSamples(); start += pieceLength)
        for (auto* lane : lanes)
            lane->consume (audio, start, std::min (pieceLength, audio.getNumSamples() - start), start);
    // All lanes are finished after the last piece and before figures() is called.
    for (auto* lane : lanes)
        lane->finish();

    return loudness.figures();
}

// One signal with the figures it should give. An empty expectation skips the comparison only; the
// test still requires all three figures to be present.
struct KnownLoudness
{
    // Also chooses the sample rate: the test measures at 44.1 kHz if the name contains "44k1" and
    // at 48 kHz otherwise, so a new case must be named to match its signal.
    const char* name;
    // A function rather than a buffer, so the samples are made when the case runs and not while
    // the table is initialised.
    std::function<juce::AudioBuffer<float>()> make;
    std::optional<double> lufs, lra, dbtp; // expected, where the case states one
    // One margin for whichever of the three figures the case states.
    double tolerance;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would print the raw bytes of the struct.
void PrintTo (const KnownLoudness& c, std::ostream* out) { *out << c.name; }

const KnownLoudness knownLoudness[] = {
    // EBU Tech 3341: a 1 kHz sine at -23 dBFS in both channels reads -23.0 LUFS.
    { "Stereo1kHzAtMinus23",
      [] {
          // A sine's mean power lies 3 dB under its peak, so each channel contributes about -26
          // and the two together come back to -23.
          return sineSteps (48000.0, 2, 1000.0, { { 20.0, -23.0 } });
      },
      -23.0, std::nullopt, -23.0, 0.1 },
    { "Stereo1kHzAtMinus23At44k1",
      [] {
          return sineSteps (44100.0, 2, 1000.0, { { 20.0, -23.0 } });
      },
      -23.0, std::nullopt, -23.0, 0.1 },
    // One channel carries half the power of two.
    { "Mono1kHzAtMinus23",
      [] {
          return sineSteps (48000.0, 1, 1000.0, { { 20.0, -23.0 } });
      },
      -26.0, std::nullopt, -23.0, 0.1 },
    // EBU Tech 3342: steps of 20 s each; the range is the step.
    { "StepsMinus20ToMinus30",
      [] {
          // The true peak follows the louder step, so -20 is expected here although the second
          // half is 10 dB lower.
          return sineSteps (48000.0, 2, 1000.0, { { 20.0, -20.0 }, { 20.0, -30.0 } });
      },
      std::nullopt, 10.0, -20.0, 0.2 },
    { "StepsMinus20ToMinus15",
      [] {
          return sineSteps (48000.0, 2, 1000.0, { { 20.0, -20.0 }, { 20.0, -15.0 } });
      },
      std::nullopt, 5.0, -15.0, 0.2 },
    { "StepsMinus40ToMinus20",
      [] {
          // Equal times at -40 and -20 average to about -23 LUFS. The range's relative gate, 20 LU
          // below that, lies near -43, so the quiet step still counts and the range is the full
          // 20.
          return sineSteps (48000.0, 2, 1000.0, { { 20.0, -40.0 }, { 20.0, -20.0 } });
      },
      std::nullopt, 20.0, -20.0, 0.2 },
    // A quarter-rate sine sampled 45 degrees off its crests: every sample
    // reads 3 dB under the crest, the true peak finds it.
    { "QuarterRateSineBetweenSamples",
      [] {
          // At 12 kHz and 48 kHz there are four samples per cycle, at 45, 135, 225 and 315
          // degrees. Each has a magnitude of 0.501 * 0.707 = 0.354, about -9 dBFS, against the
          // expected -6.
          return sineSteps (48000.0, 2, 12000.0, { { 5.0, -6.0 } }, pi / 4.0);
      },
      std::nullopt, std::nullopt, -6.0, 0.2 },
};

class KnownSignals : public ::testing::TestWithParam<KnownLoudness>
{};
} // namespace

TEST_P (KnownSignals, ReadTheirStatedLoudness)
{
    const auto& c = GetParam();
    const auto audio = c.make();
    // The rate is not stored in the case and has to equal the one its make function used, or the
    // filters and the tone would disagree.
    const auto rate = juce::String (c.name).contains ("44k1") ? 44100.0 : 48000.0;
    const auto figures = measure (audio, rate);

    // These stop the test on a missing figure, so the dereferences below never touch an empty
    // optional.
    ASSERT_TRUE (figures.integratedLufs.has_value());
    ASSERT_TRUE (figures.rangeLu.has_value());
    ASSERT_TRUE (figures.truePeakDbtp.has_value());

    if (c.lufs.has_value())
    {
        EXPECT_NEAR (*figures.integratedLufs, *c.lufs, c.tolerance);
    }
    if (c.lra.has_value())
    {
        EXPECT_NEAR (*figures.rangeLu, *c.lra, c.tolerance);
    }
    if (c.dbtp.has_value())
    {
        EXPECT_NEAR (*figures.truePeakDbtp, *c.dbtp, c.tolerance);
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P (Cases, KnownSignals, ::testing::ValuesIn (knownLoudness),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (LoudnessFiguresOf, SilenceAndRatesTheLibraryRefusesGiveNoFigures)
{
    // Silence has to give an absent value, not some very low number that a caller could mistake
    // for a measurement.
    juce::AudioBuffer<float> silence (2, 48000 * 5);
    silence.clear();
    const auto quiet = measure (silence, 48000.0);
    EXPECT_FALSE (quiet.integratedLufs.has_value());
    EXPECT_FALSE (quiet.truePeakDbtp.has_value());

    // 100 s at 8 Hz is 800 samples of an audible level, so the missing figures come from the rate
    // and not from silence.
    const auto tone = sineSteps (8.0, 1, 1.0, { { 100.0, -6.0 } });
    const auto refused = measure (tone, 8.0, 7);
    EXPECT_FALSE (refused.integratedLufs.has_value());
    EXPECT_FALSE (refused.rangeLu.has_value());
    EXPECT_FALSE (refused.truePeakDbtp.has_value());
}

//==============================================================================
namespace
{
/** Hostile material for the true-peak screening: whatever it is fed, the
    screened meter must read what the library reads when fed everything. */
struct PeakCase
{
    const char* name;
    // Given both to make and to the meter, so the signal and its measurement cannot differ in
    // rate.
    double rate;
    std::function<std::vector<float> (double rate)> make;
};

void PrintTo (const PeakCase& c, std::ostream* out) { *out << c.name; }

// Calls f once per sample in order, which lets a function with state, such as a random generator,
// give the same signal on each run.
std::vector<float> generate (double rate, double seconds, const std::function<float (double t, juce::int64 i)>& f)
{
    std::vector<float> v ((size_t) (rate * seconds));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = f ((double) i / rate, (juce::int64) i);
    return v;
}

// Copies the first channel into a vector of its own, since the pointer is valid only as long as
// the local signal. The braces select the vector's range constructor, from p up to the end.
std::vector<float> phrasesOf (double rate)
{
    const auto signal = makePhrases (
        rate, 1, { { -20.0f, 1.5, 0.3 }, { -32.0f, 1.0, 0.2 }, { -8.0f, 1.2, 0.4 }, { -26.0f, 1.0, 0.1 } });
    const auto* p = signal.samples.getReadPointer (0);
    return { p, p + signal.samples.getNumSamples() };
}

const PeakCase peakCases[] = {
    { "WhiteNoise", 48000.0,
      [] (double r) {
          std::mt19937 rng (1);
          std::uniform_real_distribution<float> u (-1.0f, 1.0f);
          return generate (r, 2.0, [&] (double, juce::int64) { return u (rng); });
      } },
    { "RisingSpikesEachAboveTheLast", 48000.0,
      [] (double r) {
          // Spikes stand at 500, 1497, 2494 and so on, with heights 0.01, 0.0101, 0.0102. Each is
          // a new maximum by a hair, so wrongly skipping the last one would change the result. The
          // odd spacing flips the parity of i and with it the sign.
          return generate (r, 2.0, [] (double, juce::int64 i) {
              return i % 997 == 500 ? (float) (0.01 + 1.0e-4 * (double) (i / 997)) * (i % 2 ? 1.0f : -1.0f) : 0.0f;
          });
      } },
    { "FullScaleSquare50Hz", 48000.0,
      [] (double r) {
          return generate (r, 1.0,
                           [] (double t, juce::int64) { return std::fmod (t * 50.0, 1.0) < 0.5 ? 1.0f : -1.0f; });
      } },
    { "FullScaleSquare5kHz", 44100.0,
      [] (double r) {
          // One cycle is 8.82 samples, so the edges fall at a different place between samples from
          // cycle to cycle.
          return generate (r, 1.0,
                           [] (double t, juce::int64) { return std::fmod (t * 5000.0, 1.0) < 0.5 ? 1.0f : -1.0f; });
      } },
    { "NyquistAlternation", 48000.0,
      [] (double r) { return generate (r, 0.5, [] (double, juce::int64 i) { return i % 2 ? 0.7f : -0.7f; }); } },
    { "QuarterRateSineOffCrest", 48000.0,
      [] (double r) {
          return generate (r, 1.0, [] (double t, juce::int64) {
              return (float) (0.5 * std::sin (2.0 * pi * 12000.0 * t + pi / 4.0));
          });
      } },
    { "SlowlyRisingSine", 48000.0,
      [] (double r) {
          return generate (r, 3.0,
                           [] (double t, juce::int64) { return (float) (t / 3.0 * std::sin (2.0 * pi * 440.0 * t)); });
      } },
    { "DecayingSineThenALateSpike", 96000.0,
      [] (double r) {
          // 2 s at 96 kHz is 192000 samples, so 191999 is the last index. A change of rate or
          // duration must move the spike too, or it is no longer at the end.
          return generate (r, 2.0, [] (double t, juce::int64 i) {
              return i == 191999 ? 0.99f : (float) (std::exp (-3.0 * t) * std::sin (2.0 * pi * 200.0 * t));
          });
      } },
    { "SilenceThenOneSampleAtTheVeryEnd", 48000.0,
      [] (double r) {
          auto v = std::vector<float> ((size_t) r, 0.0f);
          // Negative, so a meter that looked at signed values instead of magnitudes would miss it.
          v.back() = -0.25f;
          return v;
      } },
    { "QuietBedWithSharpClicks", 48000.0,
      [] (double r) {
          std::mt19937 rng (7);
          std::uniform_real_distribution<float> u (-0.001f, 0.001f);
          // Samples 0, 1 and 2 of every 4801 go 0.5, -0.5, 0.5 over a bed 500 times smaller.
          return generate (r, 2.0, [&] (double, juce::int64 i) {
              const auto click = i % 4801 < 3 ? (i % 4801 == 1 ? -0.5f : 0.5f) : 0.0f;
              return u (rng) + click;
          });
      } },
    { "SpeechLikePhrases", 48000.0, phrasesOf },
    { "SpeechLikePhrasesAt192k", 192000.0, phrasesOf },
    { "SpeechLikePhrasesAt88k2", 88200.0, phrasesOf },
};

class TruePeakScreening : public ::testing::TestWithParam<PeakCase>
{};

// Takes the piece lengths in rotation: with 31, 33, 1, 700 the fifth piece is 31 again. The meter
// is finished afterwards, so each run needs a fresh one. A result of -1 means it had no peak.
double peakOf (TruePeakMeter& meter, const std::vector<float>& samples, const std::vector<int>& pieces)
{
    size_t at = 0, piece = 0;
    while (at < samples.size())
    {
        const auto n = std::min ((size_t) pieces[piece++ % pieces.size()], samples.size() - at);
        meter.add (samples.data() + at, (int) n);
        at += n;
    }
    meter.finish();
    return meter.getTruePeak().value_or (-1.0);
}
} // namespace

TEST_P (TruePeakScreening, ReadsExactlyWhatTheLibraryReadsWhenFedEverything)
{
    const auto& c = GetParam();
    const auto samples = c.make (c.rate);

    auto full = TruePeakMeter::feedingEverything (c.rate);
    const auto expected = peakOf (full, samples, { 4096 });
    // Rules out a pass in which both meters have no peak and -1 equals -1.
    ASSERT_GT (expected, 0.0);

    // However the stream is cut into pieces.
    for (const auto& pieces : std::vector<std::vector<int>> { { 4096 }, { 1 }, { 31, 33, 1, 700 }, { 65536 } })
    {
        TruePeakMeter screened (c.rate);
        ASSERT_TRUE (screened.isScreening()) << "the library's interpolator is not the one the bound describes";
        // Exact equality, not a tolerance: screening may leave out only samples that cannot change
        // the peak.
        EXPECT_EQ (peakOf (screened, samples, pieces), expected) << "pieces of " << pieces.front();
        EXPECT_LE (screened.getSamplesFed(), screened.getSamplesSeen());
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, TruePeakScreening, ::testing::ValuesIn (peakCases),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (TruePeakScreeningCost, SpeechFeedsTheLibraryAFractionOfTheSamples)
{
    // Phrases whose syllables rise and fall four times a second, as speech does.
    auto samples = phrasesOf (48000.0);
    // The squared sine has a period of 0.25 s and is zero at its ends, so the level keeps dropping
    // far below the peak already found.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] *= (float) std::pow (std::sin (pi * 4.0 * (double) i / 48000.0), 2.0);
    TruePeakMeter meter (48000.0);
    // The peak is not used; the run only fills the two counters.
    peakOf (meter, samples, { 65536 });
    EXPECT_LT ((double) meter.getSamplesFed(), 0.25 * (double) meter.getSamplesSeen())
        << meter.getSamplesFed() << " of " << meter.getSamplesSeen();
}

TEST (TruePeakScreeningBound, NoSignalReadsAboveItsBound)
{
    // Short bursts from smooth to rough, fed to the library whole: the peak it
    // reads never passes the bound of their largest magnitude and step.
    std::mt19937 rng (3);
    // One generator serves all rates, so each rate gets 300 bursts of its own, the same on every
    // run.
    for (const auto rate : { 44100ul, 48000ul, 96000ul, 192000ul })
    {
        const auto bound = TruePeakBound::forSampleRate (rate);
        ASSERT_TRUE (bound.has_value()) << rate;

        for (int trial = 0; trial < 300; ++trial)
        {
            std::vector<float> burst (64);
            // Drawn once per burst: near 1 the samples are almost independent noise, near 0 they
            // mostly drift with the slow sine.
            const auto roughness = std::uniform_real_distribution<double> (0.0, 1.0) (rng);
            double value = 0.0, peak = 0.0, step = 0.0, previous = 0.0; // the library starts from silence
            for (auto& sample : burst)
            {
                value = value * (1.0 - roughness) + roughness * std::uniform_real_distribution<double> (-1.0, 1.0) (rng)
                    + (1.0 - roughness) * 0.2 * std::sin ((double) (&sample - burst.data()) * 0.3);
                // Peak and step are taken after clipping and rounding to float, so they describe
                // exactly the samples the meter receives.
                sample = (float) juce::jlimit (-1.0, 1.0, value);
                peak = std::max (peak, (double) std::abs (sample));
                // For the first sample the step is its whole magnitude, because previous starts at
                // 0.
                step = std::max (step, std::abs ((double) sample - previous));
                previous = sample;
            }

            auto meter = TruePeakMeter::feedingEverything ((double) rate);
            meter.add (burst.data(), (int) burst.size());
            EXPECT_LE (*meter.getTruePeak(), bound->of (peak, step)) << rate << " trial " << trial;
            // The bound from the magnitude alone must hold as well, without help from the step.
            EXPECT_LE (*meter.getTruePeak(), bound->ofPeakOnly (peak)) << rate << " trial " << trial;
        }
    }
}

//==============================================================================
namespace
{
struct SplitCase
{
    const char* name;
    // Passed to measure, while make contains its own copy of the number; the two must agree.
    double rate;
    int channels;
    std::function<juce::AudioBuffer<float>()> make;
};

void PrintTo (const SplitCase& c, std::ostream* out) { *out << c.name; }

// Fills one channel completely before the next, so a random f gives each channel different noise.
juce::AudioBuffer<float> fromFunction (double rate, int channels, double seconds,
                                       const std::function<float (int ch, double t)>& f)
{
    juce::AudioBuffer<float> buffer (channels, (int) std::lround (rate * seconds));
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, f (ch, (double) i / rate));
    return buffer;
}

// Taken from the class under test, so the edge cases move along if the segment length changes.
constexpr double edge = SegmentedProgramLoudness::defaultSegmentSeconds;

const SplitCase splitCases[] = {
    // Steps that fall right on segment edges, where the split states meet.
    { "StepsOnTheSegmentEdges", 48000.0, 2,
      [] {
          // Each segment is cut into thirds at 0.3, 0.01 and 0.1, so at every edge the level jumps
          // from 0.1 back to 0.3.
          return fromFunction (48000.0, 2, 4.0 * edge + 1.0, [] (int, double t) {
              const auto step = std::fmod (std::floor (t / (edge / 3.0)), 3.0);
              const auto level = step == 0.0 ? 0.3 : step == 1.0 ? 0.01 : 0.1;
              return (float) (level * std::sin (2.0 * pi * 1000.0 * t));
          });
      } },
    // Deep bass, which the weighting filter takes longest to settle on.
    { "BassBurstsAt40Hz", 44100.0, 2,
      [] {
          // The channel number is added as radians, so the second channel runs one radian ahead of
          // the first.
          return fromFunction (44100.0, 2, 47.3, [] (int ch, double t) {
              return (float) ((std::fmod (t, 7.0) < 3.5 ? 0.5 : 0.05) * std::sin (2.0 * pi * 40.0 * t + ch));
          });
      } },
    { "SpeechLikeMono", 48000.0, 1,
      [] {
          std::vector<Phrase> phrases;
          // The levels go -35, -28, -21, -34 and so on, so neighbouring phrases differ and the
          // range has something to measure.
          for (int i = 0; i < 12; ++i)
              phrases.push_back ({ -35.0f + (float) ((i * 7) % 20), 2.3, 0.9 });
          return makePhrases (48000.0, 1, phrases).samples;
      } },
    { "NoiseWithSilentGaps", 96000.0, 2,
      [] {
          std::mt19937 rng (11);
          std::normal_distribution<float> n (0.0f, 0.1f);
          return fromFunction (96000.0, 2, 33.0,
                               [&] (int, double t) { return std::fmod (t, 11.0) < 6.0 ? n (rng) : 0.0f; });
      } },
    // Ends just after a segment edge, and just before one.
    { "EndsRightAfterAnEdge", 48000.0, 2,
      [] {
          // The 0.3 s left after the second edge is shorter than one 400 ms gating block, so that
          // block must reach back across the edge.
          return sineSteps (48000.0, 2, 500.0, { { 2.0 * edge + 0.3, -20.0 } });
      } },
    { "EndsRightBeforeAnEdge", 48000.0, 2,
      [] {
          return sineSteps (48000.0, 2, 500.0, { { edge, -20.0 }, { edge - 0.1, -30.0 } });
      } },
    { "ShorterThanOneSegment", 48000.0, 2,
      [] {
          return sineSteps (48000.0, 2, 500.0, { { 2.0, -20.0 }, { 2.0, -28.0 } });
      } },
};

class SplitLoudness : public ::testing::TestWithParam<SplitCase>
{};
} // namespace

TEST_P (SplitLoudness, ReadsWhatOneStateReads)
{
    const auto& c = GetParam();
    const auto audio = c.make();
    // The single-worker result is the reference for all six combinations of workers and piece
    // length below.
    const auto whole = measure (audio, c.rate, 4096, 1);
    ASSERT_TRUE (whole.integratedLufs.has_value());

    for (const auto workers : { 2, 3 })
    {
        for (const auto piece : { 4096, 65536, 777 })
        {
            const auto split = measure (audio, c.rate, piece, workers);
            ASSERT_TRUE (split.integratedLufs.has_value()) << workers << " workers";
            ASSERT_TRUE (split.rangeLu.has_value()) << workers << " workers";
            EXPECT_NEAR (*split.integratedLufs, *whole.integratedLufs, 0.01)
                << workers << " workers, pieces of " << piece;
            EXPECT_NEAR (*split.rangeLu, *whole.rangeLu, 0.01) << workers << " workers, pieces of " << piece;
            // Compares the optionals themselves, and exactly: the peak is measured per channel and
            // does not depend on the split.
            EXPECT_EQ (split.truePeakDbtp, whole.truePeakDbtp);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, SplitLoudness, ::testing::ValuesIn (splitCases),
                          [] (const auto& test) { return std::string (test.param.name); });
