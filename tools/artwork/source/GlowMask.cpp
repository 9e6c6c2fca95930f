#include "Artwork.h"
#include "Canvas.h"
#include "Layout.h"

namespace artwork
{

juce::Image drawGlowMask (const Typefaces& faces)
{
    using namespace layout;

    // Drawn in window points, moved so that every pixel lands on the window
    // point the glow overlay puts it on.
    Canvas canvas (glowMaskWidth, glowMaskHeight,
                   juce::AffineTransform::translation (-glowMaskOrigin.x, -glowMaskOrigin.y));

    const auto deep = Rgba::of (0x140e0a);
    canvas.paint (canvas.coverage (bodyShape()),
                  linearGradient (body.getTopLeft(), Rgba::of (0x3a2c22, 0.50f), body.getBottomRight(),
                                  Rgba::of (0x2a1e16, 0.62f)));

    canvas.paint (canvas.coverage (middleSlotShape()), deep.withAlpha (0.6f));
    canvas.paint (canvas.coverage (rightSlotShape()), deep.withAlpha (0.6f));
    canvas.paint (canvas.coverage (leftSlotShape()), Rgba::of (0xf6f1ea, 0.96f));

    canvas.paint (canvas.coverage (makeLogoShape()), deep.withAlpha (0.85f));
    canvas.paint (canvas.coverage (makeMakerLettering (faces)), deep.withAlpha (0.80f));
    canvas.paint (canvas.coverage (makeProductLettering (faces)), deep.withAlpha (0.85f));

    return canvas.toImage();
}

} // namespace artwork
