#pragma once

#include "RideTrace.h"

#include <juce_graphics/juce_graphics.h>

namespace sornave::render
{
/** Colours of the plot, shared with the tests that look for the traces. */
namespace ridePlotColours
{
// clang-format off
    inline const juce::Colour background  { 0xffffffff };
    inline const juce::Colour panel       { 0xfff8f9fb };
    inline const juce::Colour grid        { 0xffe3e7ed };
    inline const juce::Colour text        { 0xff343a40 };
    inline const juce::Colour input       { 0xff98a2ae };
    inline const juce::Colour output      { 0xffe8590c };
    inline const juce::Colour rideGain    { 0xff2b8a3e };
    inline const juce::Colour target      { 0xff1c4fc4 };
    inline const juce::Colour zone        { 0x334d8ef7 };
    inline const juce::Colour learning    { 0x26f59f00 };
// clang-format on
} // namespace ridePlotColours

/** Where things go on the plot: a level panel in dBFS above a ride-gain panel in
    dB, over one time axis in seconds. */
struct RidePlotGeometry
{
    static constexpr float levelTopDb = 0.0f;
    static constexpr float levelBottomDb = -70.0f;

    static RidePlotGeometry forSize (int width, int height, double durationSeconds, float gainRangeDb);

    /** The smallest symmetric gain range, in 6 dB steps, that holds the trace. */
    static float gainRangeFor (const RideTrace& trace);

    float xForTime (double seconds) const noexcept;
    float yForLevel (float db) const noexcept; // clamped to the panel
    float yForGain (float db) const noexcept;  // clamped to the panel

    juce::Rectangle<float> bounds, levelPanel, gainPanel;
    double durationSeconds = 0.0;
    float gainRangeDb = 6.0f;
};

/** Words on the plot that the trace does not hold. */
struct RidePlotLabels
{
    juce::String title;    // e.g. the input's file name
    juce::String subtitle; // e.g. the final target and settings
    juce::String detail;   // a second line, e.g. the loudness of input and output
};

/** Draws the trace with JUCE's software renderer; safe to call from any
    thread (one plot is drawn at a time). */
juce::Image drawRidePlot (const RideTrace& trace, const RidePlotLabels& labels, int width = 1200, int height = 500);

/** The same in two steps: the panels, which need only the trace, and the
    header with its words, which may come later (a render's figures are
    complete only after its last samples are measured). */
juce::Image drawRidePlotBody (const RideTrace& trace, int width = 1200, int height = 500);
void drawRidePlotHeader (juce::Image& image, const RideTrace& trace, const RidePlotLabels& labels);

/** Writes the image as PNG; throws RenderFailure (badOutput) on failure. */
void writePng (const juce::Image& image, const juce::File& file);
} // namespace sornave::render
