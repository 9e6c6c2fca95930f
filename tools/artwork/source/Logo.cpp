#include "Logo.h"

namespace artwork
{

juce::Path makeLogoMark (juce::Rectangle<float> box)
{
    // Drawn in a 100 x 160 design box: a main tongue whose tip leans to the
    // right, a smaller lick on the left, and a teardrop of air in the base.
    juce::Path outer;
    outer.startNewSubPath (50.0f, 160.0f);
    outer.cubicTo (21.0f, 160.0f, 1.0f, 140.0f, 2.0f, 110.0f);
    outer.cubicTo (3.0f, 88.0f, 12.0f, 72.0f, 16.0f, 58.0f);
    outer.cubicTo (18.0f, 50.0f, 17.0f, 42.0f, 14.0f, 34.0f);
    outer.cubicTo (28.0f, 42.0f, 35.0f, 54.0f, 37.0f, 66.0f);
    outer.cubicTo (40.0f, 44.0f, 50.0f, 22.0f, 66.0f, 0.0f);
    outer.cubicTo (64.0f, 24.0f, 74.0f, 40.0f, 85.0f, 58.0f);
    outer.cubicTo (95.0f, 74.0f, 100.0f, 92.0f, 98.0f, 112.0f);
    outer.cubicTo (96.0f, 142.0f, 76.0f, 160.0f, 50.0f, 160.0f);
    outer.closeSubPath();

    juce::Path hole;
    hole.startNewSubPath (51.0f, 147.0f);
    hole.cubicTo (37.0f, 147.0f, 27.0f, 137.0f, 27.0f, 122.0f);
    hole.cubicTo (27.0f, 106.0f, 40.0f, 96.0f, 47.0f, 84.0f);
    hole.cubicTo (49.0f, 80.0f, 50.0f, 76.0f, 51.0f, 72.0f);
    hole.cubicTo (58.0f, 90.0f, 75.0f, 102.0f, 75.0f, 122.0f);
    hole.cubicTo (75.0f, 137.0f, 65.0f, 147.0f, 51.0f, 147.0f);
    hole.closeSubPath();

    juce::Path mark;
    mark.setUsingNonZeroWinding (false);
    mark.addPath (outer);
    mark.addPath (hole);

    mark.applyTransform (juce::AffineTransform::scale (box.getWidth() / 100.0f, box.getHeight() / 160.0f)
                             .translated (box.getX(), box.getY()));
    return mark;
}

} // namespace artwork
