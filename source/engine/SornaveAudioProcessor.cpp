#include "engine/SornaveAudioProcessor.h"
#include "engine/ParameterLayout.h"

SornaveAudioProcessor::SornaveAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
}

SornaveAudioProcessor::~SornaveAudioProcessor() = default;

const juce::String SornaveAudioProcessor::getName() const { return "SORNAVE"; }

void SornaveAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    pushParam = parameters.getRawParameterValue (sornave::paramIds::push);
    bigBracketWidthParam = parameters.getRawParameterValue (sornave::paramIds::bigBracketWidth);
}

void SornaveAudioProcessor::releaseResources() {}

void SornaveAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numIn = getTotalNumInputChannels();
    if (numIn == 0)
        return;

    for (auto ch = numIn; ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}

double SornaveAudioProcessor::getTailLengthSeconds() const { return 0.013; }
bool SornaveAudioProcessor::acceptsMidi() const  { return false; }
bool SornaveAudioProcessor::producesMidi() const { return false; }
bool SornaveAudioProcessor::isMidiEffect() const { return false; }

bool SornaveAudioProcessor::hasEditor() const { return true; }

int SornaveAudioProcessor::getNumPrograms() { return 1; }
int SornaveAudioProcessor::getCurrentProgram() { return 0; }
void SornaveAudioProcessor::setCurrentProgram (int) {}
const juce::String SornaveAudioProcessor::getProgramName (int) { return {}; }
void SornaveAudioProcessor::changeProgramName (int, const juce::String&) {}

void SornaveAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ignoreUnused (destData);
}

void SornaveAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::ignoreUnused (data, sizeInBytes);
    autoLearnPending = false;
}

bool SornaveAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in  = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in != out)
        return false;

    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

void SornaveAudioProcessor::setReferenceDb (float db)
{
    publishedReferenceDb.store (db);
    referenceDb.store (db);
}

void SornaveAudioProcessor::startLearning() {}
void SornaveAudioProcessor::stopLearning() { stopLearnRequested.store (true); }
