#pragma once

#include "editor/TooltipLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SornaveAudioProcessor;

/** What the mouse is over or dragging on the zone meter. */
enum class ZoneMeterHit : int
{
    none         = 0,
    upperBracket = 1,
    lowerBracket = 2,
    meterBody    = 7
};

/** The middle control: the ride zone around the target, with the input level as a
    faded bar and the processed level as a bold bar, both growing from the centre
    line. Dragging a bracket sets the zone width. */
class VocalZoneMeter : public juce::Component
{
public:
    explicit VocalZoneMeter (SornaveAudioProcessor& processor);
    ~VocalZoneMeter() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** The zone edges' y for the current zone width (upper edge first). */
    std::pair<float, float> zoneEdges() const;

private:
    SornaveAudioProcessor& audioProcessor;

public:
    sornave::TooltipLine* owner = nullptr;   // not owning; set by the editor
    float outputLevelDb = -60.0f;                   // written by the editor's timer
    float meterVisibility = 0.0f;                   // fade of both bars, 0 to 1
    ZoneMeterHit dragMode = ZoneMeterHit::none;
    ZoneMeterHit hoverMode = ZoneMeterHit::none;
    juce::Image bracketImage;                       // set by the editor

private:
    float zoneWidthDb() const;
    ZoneMeterHit bracketAt (juce::Point<float> position) const;
    void releaseTooltip();

    // One host change gesture per bracket drag, from the press to the release.
    void beginWidthGesture();
    void endWidthGesture();
    bool widthGestureOpen = false;

    void paintBars (juce::Graphics&, float width, float height);
    void paintBracket (juce::Graphics&, float edgeY) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalZoneMeter)
};
