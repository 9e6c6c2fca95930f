#pragma once

#include "editor/TooltipLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class SornaveAudioProcessor;

/** What the mouse is over or dragging on the zone meter. */
enum class ZoneMeterHit : int
{
    none = 0,
    upperBracket = 1,
    lowerBracket = 2,
    meterBody = 7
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

    /** Repaints if a paint now would show something new: other levels, target,
        zone state or width, or bars still fading. The editor's timer calls it
        after setting outputLevelDb. */
    void refresh();

private:
    SornaveAudioProcessor& audioProcessor;

public:
    sornave::TooltipLine* owner = nullptr; // not owning; set by the editor
    float outputLevelDb = -60.0f;          // written by the editor's timer
    float meterVisibility = 0.0f;          // fade of both bars, 0 to 1
    ZoneMeterHit dragMode = ZoneMeterHit::none;
    ZoneMeterHit hoverMode = ZoneMeterHit::none;
    juce::Image bracketImage; // set by the editor

private:
    float zoneWidthDb() const;
    std::pair<float, float> edgesFor (float zoneWidthDb) const;
    ZoneMeterHit bracketAt (juce::Point<float> position) const;
    void releaseTooltip();

    // One host change gesture per bracket drag, from the press to the release.
    void beginWidthGesture();
    void endWidthGesture();
    bool widthGestureOpen = false;

    /** The values a paint draws from, read once per paint. While the bars are
        faded out, the levels, target and zone state draw nothing and are left
        out, so that they do not count as a change. */
    struct Picture
    {
        float zoneWidthDb = 0.0f;
        float visibility = -1.0f; // none painted yet
        float inputDb = 0.0f, outputDb = 0.0f, targetDb = 0.0f;
        int zoneState = 0;

        bool operator== (const Picture& other) const noexcept;
        bool operator!= (const Picture& other) const noexcept { return ! operator== (other); }
    };

    /** The picture a paint now would draw, the fade advanced by the one step that
        paint takes. */
    Picture nextPicture() const;
    Picture lastPainted;

    /** A bar from the centre line to a level: its area and the level's y. */
    struct Bar
    {
        juce::Rectangle<float> area;
        float levelY;
    };

    std::optional<Bar> barFor (float levelDb, float targetDb) const;

    void paintBars (juce::Graphics&, const Picture&, float width, float height);
    void paintBracket (juce::Graphics&, float edgeY) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VocalZoneMeter)
};
