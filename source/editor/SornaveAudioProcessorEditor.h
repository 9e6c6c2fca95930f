#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "announcements/AnnouncementController.h"
#include "editor/AutoToggleButton.h"
#include "editor/GlowOverlay.h"
#include "editor/PitchWheelComponent.h"
#include "editor/ScaledPicture.h"
#include "editor/TooltipLine.h"
#include "editor/VocalZoneMeter.h"

class SornaveAudioProcessor;

/** The plug-in window: a fixed 413 x 438 picture with the target wheel, the zone
    meter and the push wheel in its three slots, the Learn button and a one-line
    tooltip area below them. A 33 ms timer feeds the processor's published values
    to the children and keeps the tooltip line current. */
class SornaveAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer, public sornave::TooltipLine
{
public:
    static constexpr int windowWidth = 413;
    static constexpr int windowHeight = 438;
    static constexpr int timerIntervalMs = 33;

    explicit SornaveAudioProcessorEditor (SornaveAudioProcessor&);
    ~SornaveAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void timerCallback() override;

    //==============================================================================
    // Tooltip line, used by the children on the message thread.

    void showTooltipFor (juce::Component* child, bool mouseIsDown) override;

    /** Places, styles and shows the line. */
    void showTooltipText (const juce::String& text, bool bold);

    void hideTooltip() override;

    bool isTooltipShowing() const noexcept { return tooltipShowing; }

    //==============================================================================
    VocalZoneMeter& getZoneMeter() noexcept { return zoneMeter; }
    PitchWheelComponent& getTargetWheel() noexcept { return targetWheel; }
    PitchWheelComponent& getPushWheel() noexcept { return pushWheel; }
    AutoToggleButton& getLearnButton() noexcept { return learnButton; }
    const juce::Label& getTooltipLabel() const noexcept { return tooltipLabel; }
    GlowOverlay* getGlowOverlay() const noexcept { return glowOverlay.get(); }
    sornave::AnnouncementController& getAnnouncements() noexcept { return announcements; }

    /** The logo mark of the background, which opens the maker's catalogue page. */
    static bool isInLogoArea (juce::Point<float> position) noexcept;

private:
    bool tooltipShowing = false;

    SornaveAudioProcessor& audioProcessor;

    VocalZoneMeter zoneMeter;
    PitchWheelComponent targetWheel;
    PitchWheelComponent pushWheel;
    AutoToggleButton learnButton;

    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> pushAttachment;

    juce::Image backgroundImage;
    juce::Image handleImage;
    juce::Image learnIdleImage;

    juce::Label tooltipLabel;

    std::unique_ptr<GlowOverlay> glowOverlay;
    juce::Image glowMaskImage;

    // Opening settle of the push wheel: from 2.7 dB below the stored value up to it.
    bool pushIntroActive = true;
    int pushIntroTick = 0;
    float pushIntroTarget = 0.0f;

    // The background at the window's size and the screen's pixel scale, made once:
    // scaling the full picture down on every repaint costs more than the glow itself.
    sornave::ScaledPicture background;

    // The banner (announcementBanner, bannerVisible), its steps and the posted calls.
    sornave::AnnouncementController announcements { *this, sornave::makeAnnouncementPort (audioProcessor),
                                                    [this] { resized(); } };

    void showTooltipLine (const juce::String& text, bool bold, int drop);

    void tickTargetScroll();
    void tickTooltip();
    void tickPushSettle();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SornaveAudioProcessorEditor)
};
