// A test build of the Standalone: JUCE's Standalone window around the plug-in,
// as the Standalone opens it, and one addition a test can observe from outside:
// every parameter change and change gesture the plug-in sends to its host is
// written to the standard output, one line each:
//   begin <parameter id>
//   change <parameter id> <value, 0 to 1>
//   end <parameter id>
// The Standalone itself has no host to tell; this stands in for one. It is built
// with the tests and never shipped.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace
{
juce::String idOf (juce::AudioProcessor& processor, int index)
{
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
        return withId->paramID;

    return juce::String (index);
}

/** Prints what a host would hear. It is never removed: it outlives the processor,
    whose last words (a gesture ended as its window closes) it must still hear. */
struct HostTrace : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float value) override
    {
        std::cout << "change " << idOf (*p, index) << " " << value << std::endl;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index) override
    {
        std::cout << "begin " << idOf (*p, index) << std::endl;
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index) override
    {
        std::cout << "end " << idOf (*p, index) << std::endl;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

class GestureTraceApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        properties.setStorageParameters (options);

        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            properties.getUserSettings(), false);

        window->getAudioProcessor()->addListener (&trace);
        window->setVisible (true);
        std::cout << "ready" << std::endl;
    }

    void shutdown() override
    {
        window = nullptr; // the editor closes here, before the processor
        properties.saveIfNeeded();
        std::cout << "closed" << std::endl;
    }

private:
    HostTrace trace;
    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

// The plug-in's build settings forbid START_JUCE_APPLICATION; its two halves are
// what an app of a plug-in's own uses.
JUCE_CREATE_APPLICATION_DEFINE (GestureTraceApp)
JUCE_MAIN_FUNCTION_DEFINITION
