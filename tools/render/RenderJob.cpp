#include "RenderJob.h"

#include "AudioFiles.h"
#include "RenderPipeline.h"
#include "OfflineRenderer.h"
#include "ProgressLine.h"
#include "RenderFailure.h"
#include "RenderStatistics.h"
#include "RidePlot.h"
#include "RideTrace.h"
#include "StagedFile.h"

#include "PluginIdentity.h"

#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace sornave::render
{
namespace
{
juce::String quoted (const juce::File& file)
{
    return "'" + file.getFullPathName() + "'";
}

/** The path a file has, or would have, with every symlink in its folder resolved. */
juce::String canonicalPath (const juce::File& file)
{
    const auto parent = file.getParentDirectory().getFullPathName().toStdString();

    if (char* resolved = ::realpath (parent.c_str(), nullptr))
    {
        const auto result = juce::File (juce::String::fromUTF8 (resolved)).getChildFile (file.getFileName());
        std::free (resolved);
        return result.getFullPathName();
    }

    return file.getFullPathName();
}

/** Keeps the trace and the block figures as the blocks come. */
class BlockRecorder : public BlockListener
{
public:
    BlockRecorder (double rate, RenderStatistics& figures) : sampleRate (rate), statistics (figures) {}

    void blockProcessed (juce::int64 position, int numInputSamples, const BlockReading& reading) override
    {
        trace.points.push_back ({ (double) (position + numInputSamples) / sampleRate, reading });
        statistics.addBlock (position, numInputSamples, reading);
    }

    double sampleRate;
    RideTrace trace;
    RenderStatistics& statistics;
};

RidePlotLabels plotLabels (const ReportContents& c)
{
    const auto targetSource = c.targetLearned ? juce::String (c.learningComplete ? "learned" : "learning, unfinished")
                                              : c.targetMode == TargetMode::restored ? juce::String ("set") : juce::String ("default");
    const auto push = juce::String (c.pushDb, 1);
    const auto percent = [] (std::optional<double> share) {
        return share.has_value() ? juce::String (juce::roundToInt (*share * 100.0)) + "%" : juce::String ("-");
    };
    const auto arrow = juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));

    return { juce::String (identity::productName) + " ride: " + c.inputFile.getFileName(),
             "target " + juce::String (c.finalTargetDb, 1) + " dBFS (" + targetSource + ")    zone "
                 + juce::String (c.zoneWidthDb, 1) + " dB    push " + (c.pushDb > 0.0f ? "+" + push : push)
                 + " dB    voiced time in zone: " + percent (c.statistics.inputInZoneShare) + arrow
                 + percent (c.statistics.outputInZoneShare) };
}

void writeText (const juce::String& text, const juce::File& file)
{
    juce::FileOutputStream stream (file);
    const auto written = ! stream.failedToOpen() && stream.writeText (text, false, false, "\n");
    stream.flush();

    if (! written || stream.getStatus().failed())
        fail (ExitCode::badOutput, "cannot write " + quoted (file));
}
} // namespace

RenderJob::RenderJob (RenderOptions o) : options (std::move (o)) {}

bool RenderJob::refersToSameFile (const juce::File& a, const juce::File& b)
{
    struct stat statA {}, statB {};

    if (::stat (a.getFullPathName().toRawUTF8(), &statA) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &statB) == 0)
        return statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;

    return canonicalPath (a) == canonicalPath (b);
}

void RenderJob::checkOutputs() const
{
    struct Named { const juce::File* file; const char* role; };
    std::vector<Named> outputs { { &options.output, "OUTPUT" } };

    if (options.plotFile != juce::File())
        outputs.push_back ({ &options.plotFile, "the plot" });
    if (options.reportFile != juce::File())
        outputs.push_back ({ &options.reportFile, "the report" });

    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const auto& file = *outputs[i].file;

        if (refersToSameFile (file, options.input))
            fail (ExitCode::badOutput, juce::String (outputs[i].role) + " " + quoted (file)
                                           + " is the input file; refusing to overwrite it");

        for (size_t j = 0; j < i; ++j)
            if (refersToSameFile (file, *outputs[j].file))
                fail (ExitCode::usage, juce::String (outputs[i].role) + " and " + outputs[j].role
                                           + " are the same file " + quoted (file));

        if (file.isDirectory())
            fail (ExitCode::badOutput, quoted (file) + " is a directory");

        if (! file.getParentDirectory().isDirectory())
            fail (ExitCode::badOutput, "cannot write " + quoted (file) + ": its folder does not exist");

        if (file.exists() && ! options.force)
            fail (ExitCode::badOutput, quoted (file) + " already exists; use --force to overwrite it");
    }
}

ReportContents RenderJob::run()
{
    AudioFiles files;
    const auto reader = files.openInput (options.input);
    auto& format = files.formatOf (*reader);

    ProcessorSetup setup;
    setup.sampleRate = reader->sampleRate;
    setup.numChannels = (int) reader->numChannels;
    setup.blockSize = options.blockSize;
    setup.targetDb = options.targetDb;
    setup.learn = options.learn;
    setup.zoneWidthDb = options.zoneWidthDb;
    setup.pushDb = options.pushDb;

    OfflineRenderer renderer (setup); // refuses 3+ channels through the bus rule

    checkOutputs();
    files.checkExtensionMatches (format, options.output);

    ReportContents report;
    report.inputFile = options.input;
    report.formatName = format.getFormatName().upToFirstOccurrenceOf (" file", false, true);
    report.sampleRate = reader->sampleRate;
    report.numChannels = (int) reader->numChannels;
    report.durationSeconds = (double) reader->lengthInSamples / reader->sampleRate;
    report.outputFile = options.output;
    report.bitDepth = options.bitDepth;
    report.zoneWidthDb = renderer.getZoneWidthDb();
    report.pushDb = renderer.getPushDb();
    report.blockSize = options.blockSize;
    report.latencySamples = renderer.getLatencySamples();
    report.targetMode = options.targetDb.has_value() ? TargetMode::restored
                      : options.learn                ? TargetMode::learnRequested
                                                     : TargetMode::freshInstance;

    StagedFile stagedOutput (options.output);
    auto writer = files.createWriter (format, stagedOutput.getTemporaryFile(), reader->sampleRate,
                                      (int) reader->numChannels, options.bitDepth);

    const auto learningAtStart = renderer.getProcessor().isLearning.load();

    ProgressLine progress (ProgressLine::shouldShow (options.quiet, report.durationSeconds, ProgressLine::stderrIsTerminal()),
                           report.durationSeconds);
    // Decoding runs on a thread of its own ahead of the processor; encoding and
    // the output's figures on another behind it.
    RenderStatistics statistics (options.blockSize, report.zoneWidthDb, reader->lengthInSamples);
    WriterSink sink (*writer, [&statistics] (const juce::AudioBuffer<float>& samples, int start, int numSamples,
                                             juce::int64 position) {
        statistics.addOutput (samples, start, numSamples, position);
    });
    BlockRecorder recorder (reader->sampleRate, statistics);

    {
        RenderPipeline pipeline (*reader, sink, { reader->lengthInSamples, renderer.getLatencySamples(), options.blockSize });
        pipeline.run (
            [&] (juce::AudioBuffer<float>& samples, int numSamples, juce::int64 streamPosition) {
                renderer.process (samples, numSamples, streamPosition, reader->lengthInSamples, recorder);
            },
            [&] (juce::int64 done) { progress.update ((double) done / reader->sampleRate); });
    }

    writer.reset(); // flushes and closes the staged output
    progress.finish();

    auto& processor = renderer.getProcessor();
    const auto learningRan = learningAtStart || recorder.trace.anyLearning();
    report.finalTargetDb = processor.referenceDb.load();
    report.targetLearned = learningRan && std::abs (report.finalTargetDb - renderer.getInitialTargetDb()) > 1.0e-4f;
    report.learningComplete = learningRan && ! processor.isLearning.load();
    report.statistics = statistics.summarise (reader->sampleRate);

    recorder.trace.durationSeconds = report.durationSeconds;
    recorder.trace.zoneWidthDb = report.zoneWidthDb;
    recorder.trace.pushDb = report.pushDb;

    std::unique_ptr<StagedFile> stagedPlot, stagedReport;

    if (options.plotFile != juce::File())
    {
        stagedPlot = std::make_unique<StagedFile> (options.plotFile);
        writePng (drawRidePlot (recorder.trace, plotLabels (report)), stagedPlot->getTemporaryFile());
    }

    if (options.reportFile != juce::File())
    {
        stagedReport = std::make_unique<StagedFile> (options.reportFile);
        writeText (toJson (report), stagedReport->getTemporaryFile());
    }

    // Everything is complete; only now do the finished files take their names.
    stagedOutput.commit();
    if (stagedPlot != nullptr)
        stagedPlot->commit();
    if (stagedReport != nullptr)
        stagedReport->commit();

    return report;
}
} // namespace sornave::render
