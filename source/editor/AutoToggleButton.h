#pragma once

#include "editor/TooltipLine.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SornaveAudioProcessor;

/** The Learn button: a press starts target learning, or asks a running one to end.
    It mirrors the processor's learning state in its picture and state text; the
    text itself is not drawn, it picks the tooltip. */
class AutoToggleButton : public juce::Component
{
public:
    static constexpr const char* learnText = "Learn";
    static constexpr const char* learningText = "Learning...";
    static constexpr const char* learnedText = "Learned";

    explicit AutoToggleButton (SornaveAudioProcessor& processor);

    void paint (juce::Graphics&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    /** Idle picture (not learning) and learning picture; both handles are shared. */
    void setImages (const juce::Image& idle, const juce::Image& learning);

    /** Shows learning as running; does nothing when it already does. */
    void markLearning();

    /** Shows the learned state. */
    void markLearned();

    const juce::String& getStateText() const noexcept { return stateText; }
    bool showsLearning() const noexcept { return isLearning; }

private:
    SornaveAudioProcessor& audioProcessor;

public:
    sornave::TooltipLine* owner = nullptr; // not owning; set by the editor

private:
    juce::Image idleImage;
    juce::Image learningImage;
    juce::String stateText { learnText };
    bool isLearning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoToggleButton)
};
