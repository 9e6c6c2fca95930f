#include "engine/SornaveAudioProcessor.h"
#include "engine/LevelMath.h"
#include "engine/ParameterLayout.h"
#include "engine/ZoneComputer.h"

#include "PluginIdentity.h"

#include <cmath>

namespace
{
/** A parameter's value for this block; the fallback when unbound or not a number. */
float readParameter (const std::atomic<float>* parameter, float fallback) noexcept
{
    if (parameter == nullptr)
        return fallback;

    const auto value = parameter->load();
    return std::isfinite (value) ? value : fallback;
}

constexpr float signalPresentAboveDb = -50.0f;
constexpr int blockSizeWhenUnannounced = 512;
} // namespace

SornaveAudioProcessor::SornaveAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    // Sized for the starting rate, so that a block arriving before prepareToPlay is
    // processed safely (with the unbound parameters' fallbacks) instead of writing
    // through an empty lookahead line.
    transientLimiter.prepare (currentSampleRate);
    bypass.prepare (currentSampleRate, transientLimiter.getLookaheadSamples(), blockSizeWhenUnannounced);

    // The saved state lists the parameters in their own order.
    sornave::savedState::orderParameterChildren (parameters.state, currentParameterValues());
}

SornaveAudioProcessor::~SornaveAudioProcessor() = default;

const juce::String SornaveAudioProcessor::getName() const { return sornave::identity::productName; }

void SornaveAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A host that announces no block size gets the smoothers set up for a typical block
    // until the first block arrives, and the bypass's dry copy sized for one (longer
    // blocks are then taken in parts while bypassed).
    const auto maxBlock =
        maximumExpectedSamplesPerBlock > 0 ? maximumExpectedSamplesPerBlock : blockSizeWhenUnannounced;

    currentSampleRate = sampleRate;
    transientLimiter.prepare (sampleRate);
    bypass.prepare (sampleRate, transientLimiter.getLookaheadSamples(), maxBlock);

    // The block-rate smoothers follow each block's own length, so their time constants
    // hold in seconds whatever the host's buffer; this sets them for the largest block.
    for (auto* smoother : { &inputFast, &inputSlow, &outputSlow })
    {
        smoother->setBlockLength (sampleRate, maxBlock);
        smoother->reset();
    }

    rideGain.reset();

    pushParam = parameters.getRawParameterValue (sornave::pushParameter.id);
    bigBracketWidthParam = parameters.getRawParameterValue (sornave::zoneWidthParameter.id);

    learner.setSampleLimit (sornave::TargetLearner::sampleLimitFor (sampleRate));

    if (autoLearnPending.exchange (false))
        beginLearning (true);

    setLatencySamples (transientLimiter.getLookaheadSamples());
}

void SornaveAudioProcessor::releaseResources() {}

void SornaveAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void SornaveAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void SornaveAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    if (n <= 0)
        return;

    const auto numIn = getTotalNumInputChannels();
    if (numIn == 0)
        return;

    for (auto ch = numIn; ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, n);

    auto* left = buffer.getWritePointer (0);
    auto* right = numIn == 1 ? nullptr : buffer.getWritePointer (1);

    bypass.setBypassed (bypassed);

    if (bypass.isProcessedOnly())
    {
        const auto inputRms = sornave::measureBlockRms (left, right, n);
        bypass.remember (left, right, n);
        processChain (left, right, n, inputRms);
        return;
    }

    // Bypassed or fading: the chain keeps running (its state, meters and learning stay
    // current, so switching back is seamless) while the delayed input is mixed in.
    const auto part = bypass.getMaxBlockLength();

    for (int start = 0; start < n; start += part)
    {
        const auto length = juce::jmin (part, n - start);
        auto* l = left + start;
        auto* r = right != nullptr ? right + start : nullptr;

        const auto inputRms = sornave::measureBlockRms (l, r, length);
        bypass.takeDry (l, r, length);
        processChain (l, r, length, inputRms);
        bypass.mix (l, r, length);
    }
}

void SornaveAudioProcessor::processChain (float* left, float* right, int n, float inputRms) noexcept
{
    const auto pushDb = readParameter (pushParam, sornave::pushParameter.whenUnbound);
    const auto widthDb = readParameter (bigBracketWidthParam, sornave::zoneWidthParameter.whenUnbound);
    transientLimiter.setPushTarget (sornave::gainFromDb (pushDb));

    const auto rideCoefficient = sornave::RideGain::coefficientFor (currentSampleRate, n, widthDb);

    for (auto* smoother : { &inputFast, &inputSlow, &outputSlow })
        smoother->setBlockLength (currentSampleRate, n);

    const auto levelDb = sornave::readoutDb (inputFast.process (inputRms));
    inputLevelDb.store (levelDb);
    inputLevelSlowDb.store (sornave::readoutDb (inputSlow.process (inputRms)));

    learningStep (levelDb, n);

    const auto targetDb = referenceDb.load();
    publishedReferenceDb.store (targetDb);

    const auto zone = sornave::computeZone (levelDb, targetDb, widthDb);
    zoneState.store (zone.state);

    rideGain.apply (left, right, n, zone.targetGain, rideCoefficient);

    const auto sums = transientLimiter.process (left, right, n);

    const auto outputRms =
        juce::jmax (sornave::rmsFromSumOfSquares (sums.left, n), sornave::rmsFromSumOfSquares (sums.right, n));
    outputLevelSlowDb.store (sornave::readoutDb (outputSlow.process (outputRms)));

    signalPresent.store (levelDb > signalPresentAboveDb);
}

float SornaveAudioProcessor::getRideGain() const noexcept { return rideGain.getGain(); }
int SornaveAudioProcessor::getLookaheadSamples() const noexcept { return transientLimiter.getLookaheadSamples(); }
std::int64_t SornaveAudioProcessor::getHardBoundCount() const noexcept { return transientLimiter.getHardBoundCount(); }

double SornaveAudioProcessor::getTailLengthSeconds() const { return 0.013; }
bool SornaveAudioProcessor::acceptsMidi() const { return false; }
bool SornaveAudioProcessor::producesMidi() const { return false; }
bool SornaveAudioProcessor::isMidiEffect() const { return false; }

bool SornaveAudioProcessor::hasEditor() const { return true; }

int SornaveAudioProcessor::getNumPrograms() { return 1; }
int SornaveAudioProcessor::getCurrentProgram() { return 0; }
void SornaveAudioProcessor::setCurrentProgram (int) {}
const juce::String SornaveAudioProcessor::getProgramName (int) { return {}; }
void SornaveAudioProcessor::changeProgramName (int, const juce::String&) {}

bool SornaveAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in != out)
        return false;

    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}
