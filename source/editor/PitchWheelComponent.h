#pragma once

#include "editor/TooltipLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SornaveAudioProcessor;

/** A vertical drag control in one of two looks: the target wheel (a scale of dB
    numbers scrolling under the centre line, with an input indicator light) or the
    push wheel (a pill handle sliding with the value). Dragging moves 0.1 dB per point. */
class PitchWheelComponent : public juce::Slider
{
public:
    PitchWheelComponent (bool isTargetWheel, SornaveAudioProcessor& processor);
    ~PitchWheelComponent() override;

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Repaints if a paint now would show something new: the value, the opening
        scroll or the indicator light moved. The editor's timer calls it after
        setting indicatorLevelDb. */
    void refresh();

    /** Ends a drag in progress as a release would, telling the slider's listeners
        (the parameter attachment closes its host gesture). The editor calls it
        before it drops the attachment, in case the window closes mid-drag. */
    void endDrag();

    float dragStartValue = 0.0f;
    float dragStartY = 0.0f;

private:
    SornaveAudioProcessor* audioProcessor;

public:
    sornave::TooltipLine* owner = nullptr; // not owning; set by the editor
    const bool isTargetWheel;

    // Opening scroll of the target wheel, driven by the editor's timer.
    bool introActive = false;
    float introOffset = 0.0f; // dB added to the value when the scale is drawn
    int introTick = 0;

    juce::Image handleImage;         // push wheel's handle, set by the editor
    float indicatorLevelDb = -60.0f; // written by the editor's timer

private:
    /** What a paint draws from: the value on the scale (with the opening scroll)
        and the indicator light, if it is on the wheel. */
    struct Picture
    {
        bool painted = false;
        float shownDb = 0.0f;
        bool indicatorShown = false;
        float indicatorY = 0.0f;

        bool operator== (const Picture& other) const noexcept;
        bool operator!= (const Picture& other) const noexcept { return ! operator== (other); }
    };

    Picture pictureNow() const;
    Picture lastPainted;

    /** The indicator light's outer glow, centred on its level's y. */
    juce::Rectangle<float> indicatorBounds (float y) const;

    void paintTargetScale (juce::Graphics&, const Picture&) const;
    void paintPushHandle (juce::Graphics&) const;

    // The press and release bypass the slider's own mouse handling, so the drag's
    // start and end are announced to its listeners from here.
    std::unique_ptr<juce::Slider::ScopedDragNotification> drag;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchWheelComponent)
};
