#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/GlowPixels.h"

#include <optional>

/** Colours, rates and coefficients of the glow. The defaults are the values the
    editor uses. */
struct GlowSettings
{
    // clang-format off
    juce::Colour outerColour { 0xFFFFFFFF }; // alpha is replaced per gradient stop
    juce::Colour midColour   { 0xFFFFF5EE }; // alpha is replaced per gradient stop
    float breathStep      = 0.14f;  // breathing phase advance per tick, radians
    float pulseStep       = 0.06f;  // pulse phase advance per tick, radians
    float riseCoeff       = 0.05f;  // per-tick smoothing of a rising centre level, and of the spot level
    float fallCoeff       = 0.35f;  // per-tick smoothing of a falling centre level
    float baseLevel       = 0.35f;  // level the spot glow settles on
    float spotRadius      = 0.25f;  // spot radius as a fraction of the overlay's larger side
    float modulationPeak  = 0.85f;  // highest centre modulation
    float modulationFloor = 0.0f;   // lowest breathing modulation
    int   maskEdgeWidth   = 8;      // soft edge around the mask, pixels
    int   frameRateHz     = 30;     // animation rate; 0 or less runs no timer
    // clang-format on
};

/** A transparent layer over the whole window that paints a soft light: a centre
    glow that swells once on opening and breathes while signal is present, and a
    spot glow that follows the mouse. Both are cut out where the mask picture has
    any alpha, with a soft edge of maskEdgeWidth pixels. It takes no mouse input,
    so everything below it stays usable. Message thread only. */
class GlowOverlay : public juce::Component, public juce::Timer
{
public:
    explicit GlowOverlay (const GlowSettings& settings);
    ~GlowOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** The picture whose pixels with alpha above 0 the glow leaves out; it is
        centred on the overlay. A null image leaves the glow unmasked. */
    void setMaskImage (const juce::Image& newMask);

    /** Spot centre as fractions of width and height; clamped to [0, 1] and taken
        only when it moves by more than 0.01 in either direction. */
    void setSpotPosition (float x, float y);

    /** Starts the one-shot opening swell of the centre glow. */
    void triggerPulse();

    /** Runs or stops the breathing of the centre glow. */
    void setBreathing (bool shouldBreathe);

    /** What a paint draws into the buffer: the glow, cut out by the mask. Pixels
        that the mask hides are not rendered at all; the bytes are those of
        renderGlow followed by applyMask. */
    void updateGlowImage();

    // The steps of a paint, callable on their own.
    /** Draws both glows into the whole buffer at the current levels (no mask). */
    void renderGlow();
    /** Cuts the mask out of the buffer, rebuilding the distance map if needed. */
    void applyMask();
    /** Rebuilds the per-pixel distance-to-mask map for the current mask and size. */
    void buildDistanceMap();

    // clang-format off
    const GlowSettings& getSettings() const noexcept      { return settings; }
    float getCentreLevel() const noexcept                 { return centreLevel; }
    float getSpotLevel() const noexcept                   { return spotLevel; }
    float getModulation() const noexcept                  { return modulation; }
    float getSpotX() const noexcept                       { return spotX; }
    float getSpotY() const noexcept                       { return spotY; }
    bool isPulseActive() const noexcept                   { return pulseActive; }
    float getPulsePhase() const noexcept                  { return pulsePhase; }
    bool isBreathing() const noexcept                     { return breathing; }
    float getBreathPhase() const noexcept                 { return breathPhase; }
    const juce::Image& getMaskImage() const noexcept      { return maskImage; }
    const juce::Image& getGlowImage() const noexcept      { return glowImage; }
    const juce::Image& getDistanceMap() const noexcept    { return distanceMap; }
    bool isDistanceMapValid() const noexcept              { return distanceMapValid; }
    // clang-format on

private:
    /** Everything the glow's pixels depend on besides the buffer's size and the
        mask: nothing, or the gradients of the centre and the spot glow. Two equal
        looks render the same bytes. */
    struct Look
    {
        bool drawn = false;
        std::optional<juce::ColourGradient> centre, spot;

        bool operator== (const Look& other) const
        {
            return drawn == other.drawn && centre == other.centre && spot == other.spot;
        }

        bool operator!= (const Look& other) const { return ! operator== (other); }
    };

    /** Starts the timer again after it has rested (it stops once the glow has settled). */
    void wake();

    bool drawsExactlyWhenClipped() const noexcept;
    Look currentLook() const;
    juce::RectangleList<int> areaOf (const Look&) const;
    void addWholeComponentsBelow (juce::RectangleList<int>& area) const;
    void updateVisibleArea();
    bool distanceMapIsCurrent() const noexcept;
    void renderLook (const Look&);

    const GlowSettings settings;

    juce::Image maskImage;
    juce::Image glowImage;
    juce::Image distanceMap;
    bool distanceMapValid = false;

    glowpixels::MapRuns distanceRuns;            // runs of `distanceMap`, built with it
    glowpixels::RadialFill centreFill, spotFill; // keep their pixel positions between paints
    // Where the glow can show: the overlay less what the mask hides, with a small
    // margin for a scaled drawing. Repaints and paints keep to it.
    juce::RectangleList<int> visibleArea;

    // What the buffer holds, and what the screen was last asked to show. A paint
    // renders only when the look has changed; a tick repaints only when it has.
    Look renderedLook;
    bool renderedLookValid = false;
    bool hiddenPixelsClear = false; // the pixels the mask hides are all transparent
    Look shownLook;
    // The next tick repaints the whole overlay: a paint between ticks drew a newer
    // look, or a resampled part of it, or the mask or the size changed.
    bool wholeRepaintDue = false;
    float lastPaintScale = 1.0f; // physical pixels per point of the last paint

    float spotX = 0.5f;
    float spotY = 0.5f;
    bool pulseActive = false;
    float pulsePhase = 0.0f;
    bool breathing = false;
    float breathPhase = 0.0f;
    float modulation = 0.0f;
    float centreLevel = 0.0f;
    float spotLevel = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlowOverlay)
};
