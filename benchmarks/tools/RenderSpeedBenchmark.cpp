/*
 * Measures how fast audio is rendered, from the bare processor up to the built program run as a
 * child process. One synthetic voice-like signal feeds most of the benchmarks, either as a
 * temporary WAV file written on first use or as buffers in memory. The render benchmarks go
 * through RenderJob, through RenderPipeline with a sink that discards its samples, or straight to
 * processBlock, so their figures can be set against each other. The meters and the plot are timed
 * apart from the render, on prepared material. Speeds are mostly reported as x_realtime, the
 * seconds of audio handled per second of wall-clock time.
 */
#include "OfflineRenderer.h"
#include "RenderPipeline.h"
#include "RenderJob.h"
#include "LoudnessMeters.h"
#include "RidePlot.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sornave::render;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numChannels = 2;

/** Ten minutes, unless SORNAVE_RENDER_BENCHMARK_SECONDS says otherwise (a
    quick run that only checks the benchmarks still work). */
const double durationSeconds = [] {
    // atof gives 0 for text that is not a number, so an unset, malformed, zero or negative value
    // falls back to 600 seconds.
    const auto* seconds = std::getenv ("SORNAVE_RENDER_BENCHMARK_SECONDS");
    return seconds != nullptr && std::atof (seconds) > 0.0 ? std::atof (seconds) : 600.0;
}();

// The first call creates the initialiser and later calls do nothing. It is held by a plain pointer
// that is never deleted, so no JUCE shutdown is started from here while the process exits.
void ensureJuce()
{
    // Kept for the whole process: the parameter tree needs JUCE's message machinery.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (initialiser);
}

/** Phrases of a voice-like tone at changing levels with short pauses: the rider
    has to work all the time, as on a real vocal. */
float voiceLikeSample (juce::int64 index)
{
    // The sample depends on its index alone, so chunks of any size join without a seam. At t = 6.0
    // s, for example, the phrase is 2, the position in it 1.0 s and the level 0.25.
    const auto t = (double) index / sampleRate;
    const auto phrase = (juce::int64) (t / 2.5);
    const auto inPhrase = std::fmod (t, 2.5);
    // Each 2.5-second phrase is two seconds of tone and half a second of silence. The six levels
    // repeat every 15 seconds.
    if (inPhrase > 2.0)
        return 0.0f;

    static constexpr float levels[] = { 0.10f, 0.02f, 0.25f, 0.05f, 0.15f, 0.008f };
    const auto level = levels[phrase % 6];
    double value = 0.0;
    // Sums 150, 300, 450 and 600 Hz at amplitudes 1, 1/2, 1/3 and 1/4. The sum stays below 2.09,
    // so even the loudest phrase (0.25) peaks under 0.53 and cannot clip.
    for (int harmonic = 1; harmonic <= 4; ++harmonic)
        value += std::sin (2.0 * juce::MathConstants<double>::pi * 150.0 * harmonic * t) / harmonic;
    return (float) (level * value);
}

/** The 10-minute input file, written once per process and removed at its end. */
const juce::File& tenMinuteFile()
{
    // Initialising a static from a lambda writes the file on the first call only. Later calls
    // return the same path.
    static const juce::File file = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getNonexistentChildFile ("sornave-render-benchmark", ".wav", false);
        auto stream = std::make_unique<juce::FileOutputStream> (f);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, numChannels, 24, {}, 0));
        // The writer owns the stream from here on and deletes it, so the unique_ptr has to let go
        // or it would be deleted twice.
        stream.release();

        juce::AudioBuffer<float> chunk (numChannels, 65536);
        const auto total = (juce::int64) (sampleRate * durationSeconds);
        for (juce::int64 start = 0; start < total; start += chunk.getNumSamples())
        {
            // The last chunk is usually shorter. Ten minutes are 28800000 frames: 439 chunks of
            // 65536 and a last one of 29696.
            const auto n = (int) std::min<juce::int64> (chunk.getNumSamples(), total - start);
            for (int i = 0; i < n; ++i)
            {
                const auto value = voiceLikeSample (start + i);
                chunk.setSample (0, i, value);
                chunk.setSample (1, i, value * 0.9f);
            }
            writer->writeFromAudioSampleBuffer (chunk, 0, n);
        }
        // The writer is destroyed as the lambda returns, which completes the WAV header and closes
        // the file before a caller can open it.
        return f;
    }();
    // Constructed after file and therefore destroyed before it, so the destructor can still use
    // the path.
    static const struct Remover
    {
        ~Remover() { file.deleteFile(); }
    } remover;
    return file;
}

void reportRealTimeMultiple (benchmark::State& state)
{
    // Total seconds of audio divided by elapsed time. Three iterations of 600 seconds that take 6
    // seconds in all give 300.
    state.counters["x_realtime"] =
        benchmark::Counter (durationSeconds * (double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

/** The whole program's work: read, process, write 24-bit, and the plot and report. */
static void RenderTenMinuteStereoFile (benchmark::State& state)
{
    ensureJuce();
    const auto& input = tenMinuteFile();
    const auto folder = input.getParentDirectory();

    RenderOptions options;
    options.input = input;
    options.output = folder.getChildFile (input.getFileNameWithoutExtension() + "-out.wav");
    options.plotFile = folder.getChildFile (input.getFileNameWithoutExtension() + "-plot.png");
    options.reportFile = folder.getChildFile (input.getFileNameWithoutExtension() + "-report.json");
    options.quiet = true;
    options.loudnessWorkers = RenderJob::loudnessWorkers(); // as the program runs one file

    const auto removeOutputs = [&options] {
        for (const auto* f : { &options.output, &options.plotFile, &options.reportFile })
            f->deleteFile();
    };

    for (auto _ : state)
    {
        // Each run writes new files, as a batch job does; freeing the previous
        // run's output is not part of the figure.
        state.PauseTiming();
        removeOutputs();
        state.ResumeTiming();

        benchmark::DoNotOptimize (RenderJob (options).run());
    }

    // The loop deletes outputs only at the start of an iteration, so those of the last one are
    // still there.
    removeOutputs();

    reportRealTimeMultiple (state);
}
// Wall-clock time is used because the benchmark's CPU time would leave out work done on other
// threads. The iteration count is fixed, as a single run is already long.
BENCHMARK (RenderTenMinuteStereoFile)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

namespace
{
// Takes each block's reading and drops it. DoNotOptimize keeps the compiler from treating the
// reading as unused.
struct DiscardingListener : BlockListener
{
    void blockProcessed (juce::int64, int, const BlockReading& reading) override { benchmark::DoNotOptimize (reading); }
};

struct DiscardingSink : OutputSink
{
    // Looks at one sample so that the processed audio counts as used, and returns true to report a
    // successful write.
    bool write (const juce::AudioBuffer<float>& samples, int start, int, juce::int64) override
    {
        benchmark::DoNotOptimize (samples.getSample (0, start));
        return true;
    }
};
} // namespace

/** Reading and processing through the pipeline, without encoding the output. */
static void ProcessTenMinutesWithoutWriting (benchmark::State& state)
{
    ensureJuce();
    juce::AudioFormatManager manager;
    manager.registerBasicFormats();

    for (auto _ : state)
    {
        // Reader and renderer are made anew in each iteration, so each run starts at the beginning
        // of the file with fresh processing state. Their setup is part of the time.
        std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (tenMinuteFile()));
        ProcessorSetup setup;
        setup.sampleRate = sampleRate;
        setup.numChannels = numChannels;
        setup.blockSize = (int) state.range (0);
        OfflineRenderer renderer (setup);
        DiscardingListener listener;
        DiscardingSink sink;

        // The renderer has to exist first because its latency is one of the pipeline's parameters.
        // The reader and the sink are passed by reference and are declared earlier, so they
        // outlive the pipeline.
        RenderPipeline pipeline (*reader, sink,
                                 { reader->lengthInSamples, renderer.getLatencySamples(), setup.blockSize });
        // The pipeline supplies the samples and their position, and this callback hands them to
        // the renderer, which processes them in the same buffer.
        pipeline.run ([&] (juce::AudioBuffer<float>& samples, int numSamples, juce::int64 position) {
            renderer.process (samples, numSamples, position, reader->lengthInSamples, listener);
        });
    }

    reportRealTimeMultiple (state);
}
BENCHMARK (ProcessTenMinutesWithoutWriting)
    ->Arg (512)
    ->Arg (64)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations (3);

/** The processor alone on audio already in memory: the ceiling for the program. */
static void ProcessorAloneInMemory (benchmark::State& state)
{
    ensureJuce();
    const auto blockSize = (int) state.range (0);

    // Ten seconds of input, played sixty times over.
    juce::AudioBuffer<float> source (numChannels, (int) sampleRate * 10);
    for (int i = 0; i < source.getNumSamples(); ++i)
    {
        source.setSample (0, i, voiceLikeSample (i));
        source.setSample (1, i, voiceLikeSample (i) * 0.9f);
    }

    juce::AudioBuffer<float> block (numChannels, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // A new processor per iteration keeps state from one run out of the next. Its construction
        // and preparation are timed too.
        SornaveAudioProcessor processor;
        processor.setNonRealtime (true);
        processor.prepareToPlay (sampleRate, blockSize);

        for (int pass = 0; pass < 60; ++pass)
        {
            // Only whole blocks are played. With 512 frames that is 937 blocks per pass, and the
            // last 256 of the 480000 frames are left out.
            for (int start = 0; start + blockSize <= source.getNumSamples(); start += blockSize)
            {
                // processBlock overwrites its buffer, so each block is copied out and the source
                // stays intact for the next pass.
                for (int ch = 0; ch < numChannels; ++ch)
                    block.copyFrom (ch, 0, source, ch, start, blockSize);
                processor.processBlock (block, midi);
            }
        }
        benchmark::DoNotOptimize (block.getSample (0, 0));
    }

    reportRealTimeMultiple (state);
}
BENCHMARK (ProcessorAloneInMemory)->Arg (512)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

namespace
{
/** A minute of the benchmark's input, and the same minute as the processor
    leaves it, in memory: what the meters see in a render. */
struct MeterMaterial
{
    juce::AudioBuffer<float> input, output, steady;

    // Builds the material on the first call and returns the same object afterwards. Callers fetch
    // it before their timed loop, so neither the synthesis nor the processing counts in their
    // figures.
    static const MeterMaterial& get()
    {
        static const MeterMaterial material = [] {
            ensureJuce();
            MeterMaterial m;
            const auto length = (int) sampleRate * 60;
            m.input.setSize (numChannels, length);
            for (int i = 0; i < length; ++i)
            {
                m.input.setSample (0, i, voiceLikeSample (i));
                m.input.setSample (1, i, voiceLikeSample (i) * 0.9f);
            }

            // Sustained tones reach their peak on every cycle: the screening's worst case.
            m.steady.setSize (numChannels, length);
            for (int i = 0; i < length; ++i)
            {
                const auto t = (double) i / sampleRate;
                // The two tones repeat together every 320 samples (48000 / 150) and peak at about
                // 0.35, well below full scale.
                const auto v = (float) (0.2
                                        * (std::sin (2.0 * juce::MathConstants<double>::pi * 150.0 * t)
                                           + std::sin (2.0 * juce::MathConstants<double>::pi * 300.0 * t)));
                m.steady.setSample (0, i, v);
                m.steady.setSample (1, i, v);
            }

            // The output starts as a copy of the input and is then processed in place, which
            // leaves the input as it was.
            m.output.makeCopyOf (m.input);
            SornaveAudioProcessor processor;
            processor.setNonRealtime (true);
            processor.prepareToPlay (sampleRate, 512);
            juce::MidiBuffer midi;
            // A minute is 2880000 frames, exactly 5625 blocks of 512, so no unprocessed tail is
            // left at the end.
            for (int start = 0; start + 512 <= length; start += 512)
            {
                // This buffer only refers to a stretch of m.output and owns no samples, so
                // processBlock writes its result straight into the material.
                juce::AudioBuffer<float> block (m.output.getArrayOfWritePointers(), numChannels, start, 512);
                processor.processBlock (block, midi);
            }
            return m;
        }();
        return material;
    }
};

void reportMinutesPerIteration (benchmark::State& state)
{
    // The material is always one minute long, whatever durationSeconds says, hence the fixed 60.
    state.counters["x_realtime"] = benchmark::Counter (60.0 * (double) state.iterations(), benchmark::Counter::kIsRate);
}
} // namespace

/** Integrated loudness and range of one stereo stream: one thread's work in a render. */
static void MeterProgramLoudnessStereo (benchmark::State& state)
{
    const auto& audio = state.range (0) == 0 ? MeterMaterial::get().input : MeterMaterial::get().output;
    for (auto _ : state)
    {
        // A meter accumulates over what it is given, so each iteration needs a new one to measure
        // the same minute.
        ProgramLoudnessMeter meter (numChannels, sampleRate, ProgramLoudnessMeter::Measures::integratedAndRange);
        for (int start = 0; start < audio.getNumSamples(); start += 65536)
            meter.add (audio, start, std::min (65536, audio.getNumSamples() - start));
        benchmark::DoNotOptimize (meter.getIntegratedLufs());
    }
    reportMinutesPerIteration (state);
}
BENCHMARK (MeterProgramLoudnessStereo)
    ->ArgName ("output")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

/** True peak of one channel, screened (1) or fed everything (0): one thread's
    work in a render; the counter fed_share says how much the library saw. */
static void MeterTruePeakOneChannel (benchmark::State& state)
{
    const auto& m = MeterMaterial::get();
    // The first argument picks the material: 0 is the input, 1 the processed output and 2 the
    // steady tones.
    const auto& audio = state.range (0) == 0 ? m.input : state.range (0) == 1 ? m.output : m.steady;
    const auto screened = state.range (1) != 0;
    double share = 0.0;
    for (auto _ : state)
    {
        auto meter = screened ? TruePeakMeter (sampleRate) : TruePeakMeter::feedingEverything (sampleRate);
        for (int start = 0; start < audio.getNumSamples(); start += 65536)
            meter.add (audio.getReadPointer (0, start), std::min (65536, audio.getNumSamples() - start));
        // Comes after the last chunk and before any result is read.
        meter.finish();
        benchmark::DoNotOptimize (meter.getTruePeak());
        // The fraction of samples passed on to the library. Each iteration measures the same
        // audio, so keeping the last value is enough.
        share = (double) meter.getSamplesFed() / (double) meter.getSamplesSeen();
    }
    reportMinutesPerIteration (state);
    state.counters["fed_share"] = share;
}
// The last pair feeds everything for the processed output. Compared with the pair { 1, 1 }, it
// shows what the screening saves.
BENCHMARK (MeterTruePeakOneChannel)
    ->ArgNames ({ "material", "screened" })
    ->Args ({ 0, 1 })
    ->Args ({ 1, 1 })
    ->Args ({ 2, 1 })
    ->Args ({ 1, 0 })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

//==============================================================================
namespace
{
/** The first count processors this process may run on. */
cpu_set_t firstProcessors (int count)
{
    // Picks from the set the process is allowed to use, whose numbers may have gaps: from 2, 3 and
    // 6, a count of 2 gives 2 and 3. The result holds fewer than count if fewer are allowed, and
    // is empty if the set cannot be read.
    cpu_set_t allowed, chosen;
    CPU_ZERO (&chosen);
    if (::sched_getaffinity (0, sizeof (allowed), &allowed) != 0)
        return chosen;
    int taken = 0;
    for (size_t cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET (cpu, &allowed))
        {
            CPU_SET (cpu, &chosen);
            ++taken;
        }
    return chosen;
}

struct ChildRun
{
    double seconds = 0.0;
    double peakResidentMegabytes = 0.0;
    int exitCode = -1;
};

/** Runs the built program on the given processors, as a user's shell would. */
ChildRun runProgram (const juce::StringArray& arguments, const cpu_set_t& processors)
{
    std::vector<std::string> storage { SORNAVE_RENDER_EXECUTABLE };
    for (const auto& a : arguments)
        storage.push_back (a.toStdString());
    // The pointers are taken only after storage is complete, because growing it could move the
    // strings. execv needs the null pointer at the end.
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // The arguments are built before the fork, so the child has nothing to allocate. That matters
    // because another thread of the parent could hold the allocator's lock at the moment of the
    // fork.
    const auto child = ::fork();
    // The processor set survives execv and is inherited by the program's threads, so it is set
    // first. If execv fails, _exit ends the child without running exit handlers; one of those
    // would delete the shared input file that the parent still needs.
    if (child == 0)
    {
        ::sched_setaffinity (0, sizeof (processors), &processors);
        const auto quiet = ::open ("/dev/null", O_WRONLY);
        ::dup2 (quiet, STDOUT_FILENO);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }

    ChildRun run;
    int status = 0;
    struct rusage usage
    {};
    ::wait4 (child, &status, 0, &usage);
    // Covers the child's whole life, including the fork and the program's start-up.
    run.seconds = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
    // Linux gives ru_maxrss in kilobytes, so 204800 becomes 200 MB.
    run.peakResidentMegabytes = (double) usage.ru_maxrss / 1024.0;
    // -1 means the program did not exit by itself, for example because a signal ended it. 127 is
    // what the child returns when execv fails.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return run;
}
} // namespace

/** Eight ten-minute stereo files on eight processors: the batch (-j 8) against
    the same files one after another, each as its own sornave-render run on the
    same processors (ratio), and against one processor doing them one after
    another (ratio_one_core, the work itself). peak_rss_MB is the batch
    process's peak resident memory. */
static void BatchOfEightOnEightProcessors (benchmark::State& state)
{
    ensureJuce();
    constexpr int files = 8;
    // On a machine that allows fewer than eight processors this set is smaller. The processors
    // counter reports its real size, and the ratios have to be read with it.
    const auto eight = firstProcessors (files);
    const auto one = firstProcessors (1);

    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("sornave-render-batch-benchmark", "", false);
    folder.getChildFile ("out").createDirectory();
    juce::StringArray inputs;
    for (int i = 0; i < files; ++i)
    {
        const auto input = folder.getChildFile ("take" + juce::String (i + 1) + ".wav");
        tenMinuteFile().copyFileTo (input);
        inputs.add (input.getFullPathName());
    }

    // Run before each of the three measurements, so that each one starts with an empty output
    // folder.
    const auto clearOutputs = [&] {
        folder.getChildFile ("out").deleteRecursively();
        folder.getChildFile ("out").createDirectory();
    };
    // Adds up the times of the separate runs, so the gaps between them are left out.
    const auto oneAfterAnother = [&] (const cpu_set_t& processors) {
        double seconds = 0.0;
        for (const auto& input : inputs)
            seconds +=
                runProgram (
                    { input,
                      folder.getChildFile ("out").getChildFile (juce::File (input).getFileName()).getFullPathName(),
                      "--quiet", "--force" },
                    processors)
                    .seconds;
        return seconds;
    };

    ChildRun batch;
    double sequential = 0.0, oneCore = 0.0;
    // The benchmark's own time covers all three measurements together; the counters tell them
    // apart. Results are overwritten rather than summed, which fits the single iteration
    // registered below.
    for (auto _ : state)
    {
        clearOutputs();
        sequential = oneAfterAnother (eight);

        clearOutputs();
        auto arguments = juce::StringArray { "--out-dir", folder.getChildFile ("out").getFullPathName(), "-j",
                                             juce::String (files), "--quiet" };
        arguments.addArray (inputs);
        batch = runProgram (arguments, eight);

        clearOutputs();
        oneCore = oneAfterAnother (one);
    }

    folder.deleteRecursively();

    state.counters["processors"] = CPU_COUNT (&eight);
    state.counters["sequential_s"] = sequential;
    state.counters["batch_s"] = batch.seconds;
    state.counters["one_core_s"] = oneCore;
    // Above 1 the batch is faster: 80 seconds in sequence against 20 for the batch would give 4.
    state.counters["ratio"] = sequential / batch.seconds;
    state.counters["ratio_one_core"] = oneCore / batch.seconds;
    state.counters["peak_rss_MB"] = batch.peakResidentMegabytes;
    state.counters["batch_exit"] = batch.exitCode;
}
BENCHMARK (BatchOfEightOnEightProcessors)->Unit (benchmark::kSecond)->UseRealTime()->Iterations (1);

/** The plot of a ten-minute render (a point per 512-sample block), drawn and
    written: work that follows the last block. */
static void DrawAndWriteTenMinutePlot (benchmark::State& state)
{
    ensureJuce();
    RideTrace trace;
    trace.durationSeconds = durationSeconds;
    // Ten minutes make 600 * 48000 / 512 = 56250 points.
    const auto blocks = (int) (durationSeconds * sampleRate / 512.0);
    for (int i = 0; i < blocks; ++i)
    {
        BlockReading r;
        r.inputLevelSlowDb = -30.0f + 12.0f * std::sin ((float) i * 0.01f);
        r.outputLevelSlowDb = -24.0f + 2.0f * std::sin ((float) i * 0.013f);
        // The reference climbs by 0.003 dB per block from -31 and has reached -25 at block 2000,
        // so the curve goes flat without a jump.
        r.referenceDb = i < 2000 ? -31.0f + (float) i * 0.003f : -25.0f;
        r.rideGainDb = 8.0f * std::sin ((float) i * 0.002f);
        r.isLearning = i < 1000;
        // A point is stamped with the end of its block: the first at about 0.0107 s, the last of
        // 56250 at exactly 600 s.
        trace.points.push_back ({ (double) (i + 1) * 512.0 / sampleRate, r });
    }
    const auto file =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("sornave-plot", ".png");
    for (auto _ : state)
    {
        writePng (drawRidePlot (trace, { "title", "settings", "loudness" }), file);
        // Removing the picture makes the next iteration write a new file. The deletion is inside
        // the timed loop.
        file.deleteFile();
    }
}
BENCHMARK (DrawAndWriteTenMinutePlot)->Unit (benchmark::kMillisecond)->UseRealTime();
