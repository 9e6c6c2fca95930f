#include "editor/SornaveAudioProcessorEditor.h"
#include "engine/SornaveAudioProcessor.h"

// Defined with the editor so that the engine never includes GUI headers.
juce::AudioProcessorEditor* SornaveAudioProcessor::createEditor() { return new SornaveAudioProcessorEditor (*this); }
