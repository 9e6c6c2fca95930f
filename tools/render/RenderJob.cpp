/*
 * Renders one input file through the processor into an output file, with a plot and a JSON report
 * on request. RenderJob::run() opens the input, sets up a renderer, checks the outputs and makes
 * one written pass; for a loudness target it first makes a measuring pass and then repeats the
 * written one with a corrected Push. Passes builds a new pipeline for each pass over the same
 * reader and carries the progress on from one to the next. Output, plot and report are all staged
 * first and committed together at the end.
 */
#include "RenderJob.h"

#include "AudioFiles.h"
#include "RenderPipeline.h"
#include "OfflineRenderer.h"
#include "ProgressLine.h"
#include "RenderFailure.h"
#include "LoudnessLanes.h"
#include "RenderStatistics.h"
#include "RidePlot.h"
#include "RideTrace.h"
#include "RunTexts.h"
#include "StagedFile.h"

#include "PluginIdentity.h"

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace sornave::render
{
namespace
{
juce::String quoted (const juce::File& file) { return "'" + file.getFullPathName() + "'"; }

/** The path a file has, or would have, with every symlink in its folder resolved. */
juce::String canonicalPath (const juce::File& file)
{
    // Only the folder is resolved, because the file itself may not exist yet and realpath() fails
    // on a missing path.
    const auto parent = file.getParentDirectory().getFullPathName().toStdString();

    // With a null second argument realpath() allocates its result, which is freed below once it
    // has been copied.
    if (char* resolved = ::realpath (parent.c_str(), nullptr))
    {
        const auto result = juce::File (juce::String::fromUTF8 (resolved)).getChildFile (file.getFileName());
        std::free (resolved);
        return result.getFullPathName();
    }

    // The folder could not be resolved, for instance because it does not exist; the path stays as
    // given.
    return file.getFullPathName();
}

/** Keeps the block figures, and the trace when a plot is to be drawn, as the
    blocks come. */
class BlockRecorder : public BlockListener
{
public:
    BlockRecorder (double rate, RenderStatistics& figures, bool keepTrace)
        : sampleRate (rate),
          statistics (figures),
          keepingTrace (keepTrace)
    {}

    void blockProcessed (juce::int64 position, int numInputSamples, const BlockReading& reading) override
    {
        // The reading is taken after the block, so it carries the time of the block's end: 512
        // samples at position 48000 and 48 kHz give 48512 / 48000, about 1.0107 s. The last block
        // counts only its input samples, so the trace ends at the input's duration.
        if (keepingTrace)
            trace.points.push_back ({ (double) (position + numInputSamples) / sampleRate, reading });
        // Stays set once seen, so learning that ends during the render is still known afterwards.
        sawLearning = sawLearning || reading.isLearning;
        statistics.addBlock (position, numInputSamples, reading);
    }

    double sampleRate;
    RenderStatistics& statistics;
    bool keepingTrace;
    bool sawLearning = false;
    RideTrace trace;
};

/** Passes no block anywhere: for a pass that only measures the output. */
struct IgnoringListener : BlockListener
{
    void blockProcessed (juce::int64, int, const BlockReading&) override {}
};

/** A pass through the processor that writes the output: the staged file and
    everything the report and the plot take from it. */
struct WrittenPass
{
    // Owned here until RenderJob::run() commits it.
    std::unique_ptr<StagedFile> output;
    RideTrace trace;
    juce::Image plot;      // the panels, when a plot is asked for; the header follows with the figures
    ReportContents report; // the figures of this pass; the caller adds the rest
};

/** Runs the passes of one job over one reader, counting their progress together. */
class Passes
{
public:
    Passes (const RenderOptions& o, AudioFiles& f, juce::AudioFormatReader& r, std::function<void (double)> p)
        : options (o),
          files (f),
          reader (r),
          format (f.formatOf (r)),
          progress (std::move (p))
    {}

    /** The output's integrated loudness with this renderer, nothing written. */
    std::optional<double> measureOutputLoudness (OfflineRenderer& renderer)
    {
        // Choosing the next Push takes only the integrated loudness, so range and true peak are
        // not measured.
        ProgramLoudnessMeter meter ((int) reader.numChannels, reader.sampleRate,
                                    ProgramLoudnessMeter::Measures::integrated);
        // Refers to the meter outside it, so the figure can be read from the meter once the run is
        // over.
        struct MeterLane : StreamConsumer
        {
            explicit MeterLane (ProgramLoudnessMeter& m)
                : meter (m)
            {}
            void consume (const juce::AudioBuffer<float>& samples, int start, int n, juce::int64) override
            {
                meter.add (samples, start, n);
            }
            ProgramLoudnessMeter& meter;
        } lane (meter);

        IgnoringListener ignoring;
        // Nothing listens to the input here. The output passes through the same clipping in run()
        // as in a written pass, so the two loudness figures can be compared.
        run (renderer, { {}, { &lane } }, ignoring);
        return meter.getIntegratedLufs();
    }

    // Expects a renderer that has processed nothing yet: a processor that has already run would
    // bring its learned target into the written output.
    WrittenPass renderAndWrite (OfflineRenderer& renderer)
    {
        WrittenPass pass;
        pass.output = std::make_unique<StagedFile> (options.output);
        // The writer gets the temporary file; the name in options.output is taken only by
        // commit().
        auto writer = files.createWriter (format, pass.output->getTemporaryFile(), reader.sampleRate,
                                          (int) reader.numChannels, options.bitDepth);

        const auto channels = (int) reader.numChannels;
        RenderStatistics statistics (options.blockSize, renderer.getZoneWidthDb(), reader.lengthInSamples);
        BlockRecorder recorder (reader.sampleRate, statistics, options.plotFile != juce::File());

        // Decoding on one thread; the input's meters on threads of their own; the
        // processor on this one; encoding with the output's figures, and the
        // output's meters, each on another behind it.
        WriterSink sink (
            *writer,
            [&statistics] (const juce::AudioBuffer<float>& samples, int start, int numSamples, juce::int64 position) {
                // Called on the encoding thread, while the recorder feeds addBlock() from the
                // processing side.
                statistics.addOutput (samples, start, numSamples, position);
            });
        SinkConsumer writing (sink);

        const StreamLoudness inputLoudness (channels, reader.sampleRate, options.loudnessWorkers);
        const StreamLoudness outputLoudness (channels, reader.sampleRate, options.loudnessWorkers);

        RenderPipeline::Consumers consumers;
        // The lists hold plain pointers to the lanes, so both StreamLoudness objects, the sink and
        // its consumer have to outlive run().
        inputLoudness.addTo (consumers.input);
        consumers.output.push_back (&writing);
        outputLoudness.addTo (consumers.output);

        auto& trace = recorder.trace;
        trace.durationSeconds = (double) reader.lengthInSamples / reader.sampleRate;
        trace.zoneWidthDb = renderer.getZoneWidthDb();
        trace.pushDb = renderer.getPushDb();

        // The trace is complete when the processor is done: its panels are
        // drawn while the writer and the meters finish behind it.
        const auto learningAtStart = renderer.getProcessor().isLearning.load();
        run (renderer, consumers, recorder, [&] {
            if (options.plotFile != juce::File())
                pass.plot = drawRidePlotBody (trace);
        });
        writer.reset(); // flushes and closes the staged output

        auto& processor = renderer.getProcessor();
        auto& r = pass.report;
        // The recorder sees readings only after a block. The flag taken before the run also covers
        // learning that ends within the very first block.
        const auto learningRan = learningAtStart || recorder.sawLearning;
        r.zoneWidthDb = renderer.getZoneWidthDb();
        r.pushDb = renderer.getPushDb();
        r.latencySamples = renderer.getLatencySamples();
        r.finalTargetDb = processor.referenceDb.load();
        // Learning counts only where it moved the target: a start at -18 and an end at -20.5 is
        // learned, an unchanged -18 is not, even when learning ran.
        r.targetLearned = learningRan && std::abs (r.finalTargetDb - renderer.getInitialTargetDb()) > 1.0e-4f;
        // False while learning is still under way at the end, even if the target has already
        // moved; the plot then says "learning, unfinished".
        r.learningComplete = learningRan && ! processor.isLearning.load();
        // Statistics and loudness are read only now; before the run is over they would lack what
        // the consumers still had to take in.
        r.statistics = statistics.summarise (reader.sampleRate);
        r.inputLoudness = inputLoudness.figures();
        r.outputLoudness = outputLoudness.figures();

        // The local reference trace names the object moved from here, so it must not be read after
        // this.
        pass.trace = std::move (recorder.trace);
        return pass;
    }

private:
    void run (OfflineRenderer& renderer, RenderPipeline::Consumers consumers, BlockListener& listener,
              const RenderPipeline::ProcessingDone& processingDone = {})
    {
        const auto length = reader.lengthInSamples;
        const auto before = secondsDone;
        {
            // The inner scope ends the pipeline before the method goes on, while the consumers it
            // points to still exist in the caller.
            RenderPipeline pipeline (reader, { length, renderer.getLatencySamples(), options.blockSize },
                                     std::move (consumers));
            pipeline.run (
                [&] (juce::AudioBuffer<float>& samples, int numSamples, juce::int64 streamPosition) {
                    // length tells the renderer where the input ends; the blocks after it bring
                    // out the delayed samples and are not reported to the listener.
                    renderer.process (samples, numSamples, streamPosition, length, listener);

                    // The file's integer samples stop at full scale: every figure
                    // is taken from what it will hold (the writer would clip the same).
                    for (int ch = 0; ch < samples.getNumChannels(); ++ch)
                        juce::FloatVectorOperations::clip (samples.getWritePointer (ch), samples.getReadPointer (ch),
                                                           -1.0f, 1.0f, numSamples);
                },
                [&] (juce::int64 done) {
                    // done counts from the start of this pass, so the time of the earlier passes
                    // is added.
                    secondsDone = before + (double) done / reader.sampleRate;
                    if (progress)
                        progress (secondsDone);
                },
                processingDone);
        }
        // Set to the exact end of the pass, whatever the last progress call said, so the next one
        // starts from there.
        secondsDone = before + (double) length / reader.sampleRate;
    }

    // These are references: options, files and reader have to outlive this object.
    const RenderOptions& options;
    AudioFiles& files;
    juce::AudioFormatReader& reader;
    juce::AudioFormat& format;
    std::function<void (double)> progress;
    // Audio time over all passes: the second pass over a 60 s file runs from 60 to 120.
    double secondsDone = 0.0;
};

RidePlotLabels plotLabels (const ReportContents& c)
{
    // A target moved by learning is named first. Learning that left it where it was falls through
    // to "set" or "default".
    const auto targetSource = c.targetLearned  ? juce::String (c.learningComplete ? "learned" : "learning, unfinished")
        : c.targetMode == TargetMode::restored ? juce::String ("set")
                                               : juce::String ("default");
    // juce::String writes a minus but no plus, so the label below adds one for positive values:
    // +3.0, 0.0, -2.5.
    const auto push = juce::String (c.pushDb, 1);
    // A share of 0.873 becomes 87%; an empty one becomes a dash.
    const auto percent = [] (std::optional<double> share) {
        return share.has_value() ? juce::String (juce::roundToInt (*share * 100.0)) + "%" : juce::String ("-");
    };

    return { juce::String (identity::productName) + " ride: " + c.inputFile.getFileName(),
             "target " + juce::String (c.finalTargetDb, 1) + " dBFS (" + targetSource + ")    zone "
                 + juce::String (c.zoneWidthDb, 1) + " dB    push " + (c.pushDb > 0.0f ? "+" + push : push) + " dB",
             "loudness " + runTexts::loudnessInAndOut (c) + "    " + runTexts::outputPeak (c)
                 + "    voiced time in zone " + percent (c.statistics.inputInZoneShare) + runTexts::arrow()
                 + percent (c.statistics.outputInZoneShare) };
}

void writeText (const juce::String& text, const juce::File& file)
{
    // JUCE's FileOutputStream appends to a file that already has content, so this needs a new or
    // empty one.
    juce::FileOutputStream stream (file);
    const auto written = ! stream.failedToOpen() && stream.writeText (text, false, false, "\n");
    // Text may still sit in the stream's buffer, so a full disk can show up only at the flush; the
    // status is read after it.
    stream.flush();

    if (! written || stream.getStatus().failed())
        fail (ExitCode::badOutput, "cannot write " + quoted (file));
}
} // namespace

RenderJob::RenderJob (RenderOptions o)
    : options (std::move (o))
{}

// Whole-number division by four cores per file: with 16 cores one file gets 3 workers (4,
// limited), two files get 2 each and four files 1 each. Below eight cores the result is 1. A
// filesAtOnce under 1 counts as 1.
int RenderJob::loudnessWorkers (int filesAtOnce)
{
    // A render keeps four or so cores busy; beyond three workers a stream's
    // loudness stops being what the render waits for, and where other files
    // keep the cores busy, splitting only costs.
    return juce::jlimit (1, 3, juce::SystemStats::getNumCpus() / (4 * std::max (1, filesAtOnce)));
}

bool RenderJob::refersToSameFile (const juce::File& a, const juce::File& b)
{
    struct stat statA
    {
    }, statB {};

    // stat() follows symlinks, so a link and its target have the same device and inode, as do two
    // hard links to one file. It fails for a file that does not exist yet, and then only the paths
    // can be compared.
    if (::stat (a.getFullPathName().toRawUTF8(), &statA) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &statB) == 0)
        return statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;

    // With the folders resolved, link/x.wav and real/x.wav are equal when link points to real.
    return canonicalPath (a) == canonicalPath (b);
}

void RenderJob::checkOutputs() const
{
    struct Named
    {
        // Points into options, which lives as long as the job.
        const juce::File* file;
        const char* role;
    };
    // OUTPUT is always checked; a default-constructed File means that the plot or report was not
    // asked for.
    std::vector<Named> outputs { { &options.output, "OUTPUT" } };

    if (options.plotFile != juce::File())
        outputs.push_back ({ &options.plotFile, "the plot" });
    if (options.reportFile != juce::File())
        outputs.push_back ({ &options.reportFile, "the report" });

    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const auto& file = *outputs[i].file;

        // Stands before the check for an existing file and does not look at force, so --force
        // cannot lift it.
        if (refersToSameFile (file, options.input))
            fail (ExitCode::badOutput,
                  juce::String (outputs[i].role) + " " + quoted (file)
                      + " is the input file; refusing to overwrite it");

        // Comparing each output with those before it covers every pair once: plot with OUTPUT,
        // then report with OUTPUT and with the plot.
        for (size_t j = 0; j < i; ++j)
            if (refersToSameFile (file, *outputs[j].file))
                fail (ExitCode::usage,
                      juce::String (outputs[i].role) + " and " + outputs[j].role + " are the same file "
                          + quoted (file));

        if (file.isDirectory())
            fail (ExitCode::badOutput, quoted (file) + " is a directory");

        if (! file.getParentDirectory().isDirectory())
            fail (ExitCode::badOutput, "cannot write " + quoted (file) + ": its folder does not exist");

        // The one check that force lifts; a directory has already been refused above.
        if (file.exists() && ! options.force)
            fail (ExitCode::badOutput, quoted (file) + " already exists; use --force to overwrite it");
    }
}

ReportContents RenderJob::run (const ProgressCallback& progress)
{
    AudioFiles files;
    const auto reader = files.openInput (options.input);
    auto& format = files.formatOf (*reader);

    // Kept after the first renderer is built: the loudness loop builds its later ones from it with
    // only Push changed.
    ProcessorSetup setup;
    setup.sampleRate = reader->sampleRate;
    setup.numChannels = (int) reader->numChannels;
    setup.blockSize = options.blockSize;
    setup.targetDb = options.targetDb;
    setup.learn = options.learn;
    setup.zoneWidthDb = options.zoneWidthDb;
    setup.pushDb = options.pushDb;

    auto renderer = std::make_unique<OfflineRenderer> (setup); // refuses 3+ channels through the bus rule

    // Comes after the input has been opened and accepted, so trouble with the input is reported
    // first, and before any pass, so a refused output costs no render.
    checkOutputs();
    files.checkExtensionMatches (format, options.output);

    ReportContents report;
    report.inputFile = options.input;
    // Shortens a name such as "WAV file" to "WAV".
    report.formatName = format.getFormatName().upToFirstOccurrenceOf (" file", false, true);
    report.sampleRate = reader->sampleRate;
    report.numChannels = (int) reader->numChannels;
    report.durationSeconds = (double) reader->lengthInSamples / reader->sampleRate;
    report.outputFile = options.output;
    report.bitDepth = options.bitDepth;
    report.blockSize = options.blockSize;
    // A given target takes precedence over learning here.
    report.targetMode = options.targetDb.has_value() ? TargetMode::restored
        : options.learn                              ? TargetMode::learnRequested
                                                     : TargetMode::freshInstance;

    // A loudness target takes a measuring pass before the written one.
    const auto expectedRenders = options.loudnessLufs.has_value() ? 2 : 1;
    // With a callback the caller shows the progress and the line stays off. The total counts every
    // expected pass: a 60 s file with a loudness target starts out at 120 s.
    ProgressLine progressLine (
        ! progress
            && ProgressLine::shouldShow (options.quiet, report.durationSeconds, ProgressLine::stderrIsTerminal()),
        report.durationSeconds * expectedRenders);
    Passes passes (options, files, *reader, [&] (double done) {
        if (progress)
            progress (done);
        else
            progressLine.update (done);
    });

    WrittenPass written;

    if (! options.loudnessLufs.has_value())
    {
        written = passes.renderAndWrite (*renderer);
    }
    else
    {
        using namespace optionLimits;
        LoudnessTargetResult result;
        result.requestedLufs = *options.loudnessLufs;

        // Render once and measure; move Push by the difference and render again.
        // Where the limiter holds the output back, a further pass corrects by
        // the change the last one brought.
        auto previousPush = renderer->getPushDb();
        // Measured at the Push of the first setup, the starting point of the search.
        auto previousLufs = passes.measureOutputLoudness (*renderer);
        result.renders = 1;
        // Change in output loudness per dB of Push; taken as 1 until two passes have shown the
        // real slope.
        double dbPerDb = 1.0;

        for (;;)
        {
            // If the measuring pass found no loudness, Push stays as it is and the written pass
            // still produces an output.
            auto push = previousPush;
            // For -14 LUFS with -20 measured at Push 0, the first step goes to 0 + 6 / 1 = 6 dB.
            // If that reaches only -17, the slope becomes 3 / 6 = 0.5 and the next Push 6 + 3 /
            // 0.5 = 12 dB, both held within the limits of Push.
            if (previousLufs.has_value())
                push = juce::jlimit (pushMinDb, pushMaxDb,
                                     (float) (previousPush + (result.requestedLufs - *previousLufs) / dbPerDb));

            setup.pushDb = push;
            // The old processor has already run through the whole stream; a new one starts each
            // pass from the same state.
            renderer = std::make_unique<OfflineRenderer> (setup);
            written = WrittenPass(); // an earlier pass's staged output goes
            // renders does not count the coming pass yet, hence the 1 added: the third render
            // raises the total to three durations.
            progressLine.extendTotal (report.durationSeconds * std::max (result.renders + 1, expectedRenders));
            written = passes.renderAndWrite (*renderer);
            ++result.renders;

            const auto reached = written.report.outputLoudness.integratedLufs;
            result.reachedLufs = reached;

            if (! reached.has_value())
            {
                result.reason = "the output has no loudness to measure (silence)";
                break;
            }

            // Positive when the output is too quiet, negative when it is too loud.
            const auto miss = result.requestedLufs - *reached;
            if (std::abs (miss) <= LoudnessTargetResult::toleranceLu)
            {
                result.withinTolerance = true;
                break;
            }
            // The sign matters: at the maximum with an output that is too loud, Push can still
            // come down, so the loop goes on.
            if (miss > 0.0 && push >= pushMaxDb)
            {
                result.reason = "Push is at its maximum of +" + juce::String (pushMaxDb, 1) + " dB";
                break;
            }
            if (miss < 0.0 && push <= pushMinDb)
            {
                result.reason = "Push is at its minimum of " + juce::String (pushMinDb, 1) + " dB";
                break;
            }
            // The count includes the measuring pass. Without an earlier loudness there is no slope
            // to take, and the code below would read an empty optional.
            if (result.renders >= maximumLoudnessRenders || ! previousLufs.has_value())
            {
                result.reason = "the limiter holds the output back at its ceiling (Push " + juce::String (push, 1)
                    + " dB after " + juce::String (result.renders) + " renders)";
                break;
            }

            // After a step of 0.05 dB or less the old slope stays, since dividing by so small a
            // change would magnify any noise. The lower limit of 0.1 keeps the slope positive and
            // a correction to ten times the miss at most: 0.5 LU moves Push by no more than 5 dB.
            if (std::abs (push - previousPush) > 0.05f)
                dbPerDb = juce::jlimit (0.1, 1.5, (*reached - *previousLufs) / (double) (push - previousPush));
            previousPush = push;
            previousLufs = reached;
        }

        // However the loop ended, written holds the last pass. A missed target is reported with
        // its reason and does not fail the run.
        report.loudnessTarget = result;
    }

    progressLine.finish();

    // Copied field by field, because assigning the whole struct would wipe the input, format and
    // target details set above.
    const auto& r = written.report;
    report.zoneWidthDb = r.zoneWidthDb;
    report.pushDb = r.pushDb;
    report.latencySamples = r.latencySamples;
    report.finalTargetDb = r.finalTargetDb;
    report.targetLearned = r.targetLearned;
    report.learningComplete = r.learningComplete;
    report.statistics = r.statistics;
    report.inputLoudness = r.inputLoudness;
    report.outputLoudness = r.outputLoudness;

    // Both are completed under temporary names before the first commit, so a failure while drawing
    // or writing them is thrown before the output takes its name.
    std::unique_ptr<StagedFile> stagedPlot, stagedReport;

    if (options.plotFile != juce::File())
    {
        stagedPlot = std::make_unique<StagedFile> (options.plotFile);
        // The labels need the finished report, so the header joins the panels only here.
        drawRidePlotHeader (written.plot, written.trace, plotLabels (report));
        writePng (written.plot, stagedPlot->getTemporaryFile());
    }

    if (options.reportFile != juce::File())
    {
        stagedReport = std::make_unique<StagedFile> (options.reportFile);
        writeText (toJson (report), stagedReport->getTemporaryFile());
    }

    // Everything is complete; only now do the finished files take their names.
    written.output->commit();
    if (stagedPlot != nullptr)
        stagedPlot->commit();
    if (stagedReport != nullptr)
        stagedReport->commit();

    return report;
}
} // namespace sornave::render
