// Scans a VST3 folder the way a JUCE-based host does (a plug-in directory scan
// into a known-plug-in list), then creates each plug-in found and runs one
// block through it. One line per plug-in:
//   name <TAB> manufacturer <TAB> version <TAB> category <TAB> file <TAB> instance ok|failed: why
// Files that failed to scan are listed as "failed <TAB> file". The exit code is
// 0 when the scan found at least one plug-in and everything found loaded.
//
// usage: vst3_folder_scan <folder>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
juce::String runOneBlock (juce::AudioPluginFormat& format, const juce::PluginDescription& description)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    juce::String error;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    if (instance == nullptr)
        return "failed: " + (error.isNotEmpty() ? error : juce::String ("no instance"));

    instance->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (
        juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
    instance->releaseResources();
    return "ok";
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " <VST3 folder>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::KnownPluginList list;
    juce::PluginDirectoryScanner scanner (list, format, juce::FileSearchPath (argv[1]), true, juce::File(), false);

    juce::String scanning;
    while (scanner.scanNextFile (true, scanning))
        ;

    bool allLoaded = true;
    for (const auto& failed : scanner.getFailedFiles())
    {
        std::cout << "failed\t" << failed << "\n";
        allLoaded = false;
    }

    const auto types = list.getTypes();
    for (const auto& type : types)
    {
        const auto instance = runOneBlock (format, type);
        allLoaded = allLoaded && instance == "ok";
        std::cout << type.name << "\t" << type.manufacturerName << "\t" << type.version << "\t" << type.category << "\t"
                  << type.fileOrIdentifier << "\tinstance " << instance << "\n";
    }

    return (allLoaded && ! types.isEmpty()) ? 0 : 1;
}
