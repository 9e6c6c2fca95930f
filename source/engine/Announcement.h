#pragma once

#include <juce_core/juce_core.h>

/** One notice from the maker's web service, as the reply carries it. The plug-in
    instance holds the list it last fetched, so the record lives with the engine. */
struct Announcement
{
    juce::String id;
    juce::String type; // kept and copied; nothing reads it
    juce::String title;
    juce::String message;
    juce::String linkText;
    juce::String linkUrl;
};
