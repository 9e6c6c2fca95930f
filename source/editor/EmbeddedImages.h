#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace sornave
{
/** The window's pictures, looked up by resource name at run time, so the code
    builds and runs (with its plain fallbacks) whether or not a picture is embedded. */
class EmbeddedImages
{
public:
    static constexpr const char* background = "SORNAVE_v2_BG_png";
    static constexpr const char* glowMask = "SORNAVE_glow_mask_png";
    static constexpr const char* bracket = "main_bracket_png";
    static constexpr const char* handle = "push_slider_handle_png";
    static constexpr const char* learnIdle = "L_learning_handle_png";

    using Loader = std::function<juce::Image (const char* resourceName)>;

    /** The decoded picture, shared through juce::ImageCache; a null image when the
        resource is absent or does not decode. */
    static juce::Image load (const char* resourceName);

    /** Replaces the lookup (tests use it to take pictures away); an empty function
        restores the embedded resources. */
    static void setLoader (Loader loader);

    /** The embedded resources themselves, whatever loader is active. */
    static juce::Image loadEmbedded (const char* resourceName);
};
} // namespace sornave
