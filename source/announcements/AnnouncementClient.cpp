#include "engine/SornaveAudioProcessor.h"

// Placeholder until the announcement client lands; sends nothing.
void SornaveAudioProcessor::fetchAnnouncements() {}
void SornaveAudioProcessor::trackAnnouncement (const juce::String&, const juce::String&) {}
