/*
 * Does the arithmetic on coverage maps. fromPath() has JUCE fill a shape into an 8-bit mask and
 * turns that into floats; the other operations return a new layer and leave their source as it
 * was, so calls can be chained.
 */
#include "Layer.h"

#include <cmath>

namespace artwork
{

Layer::Layer (int w, int h, float initial)
    : width (w),
      height (h),
      values ((size_t) w * (size_t) h, initial)
{}

Layer Layer::fromPath (const juce::Path& path, int w, int h, const juce::AffineTransform& toPixels)
{
    juce::Image mask (juce::Image::SingleChannel, w, h, true, juce::SoftwareImageType());
    {
        // The inner scope ends the drawing context before the mask's pixels are read.
        juce::Graphics g (mask);
        g.setColour (juce::Colours::white);
        g.fillPath (path, toPixels);
    }

    Layer result (w, h);
    const juce::Image::BitmapData pixels (mask, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            result.set (x, y, (float) *pixels.getPixelPointer (x, y) / 255.0f);
    return result;
}

namespace
{
std::vector<float> gaussianKernel (float sigma)
{
    // Three sigma to each side hold about 99.7 % of the curve: sigma 2 gives radius 6 and 13
    // weights.
    const auto radius = (int) std::ceil (sigma * 3.0f);
    std::vector<float> kernel ((size_t) (2 * radius + 1));
    float sum = 0.0f;
    for (int i = -radius; i <= radius; ++i)
    {
        const auto k = std::exp (-(float) (i * i) / (2.0f * sigma * sigma));
        kernel[(size_t) (i + radius)] = k;
        sum += k;
    }
    // The weights must sum to 1, or blurring would change the level of an even area.
    for (auto& k : kernel)
        k /= sum;
    return kernel;
}
} // namespace

Layer Layer::blurred (float sigma) const
{
    // So small a blur hardly reaches the next pixel, and a sigma of 0 would divide by zero in the
    // kernel.
    if (sigma < 0.25f)
        return *this;

    const auto kernel = gaussianKernel (sigma);
    const auto radius = (int) kernel.size() / 2;
    Layer across (width, height), result (width, height);

    // Rows first, then columns of that result: with 13 weights this takes 26 reads per pixel
    // instead of 169.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float sum = 0.0f;
            for (int i = -radius; i <= radius; ++i)
                sum += kernel[(size_t) (i + radius)] * get (juce::jlimit (0, width - 1, x + i), y);
            across.set (x, y, sum);
        }

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float sum = 0.0f;
            for (int i = -radius; i <= radius; ++i)
                sum += kernel[(size_t) (i + radius)] * across.get (x, juce::jlimit (0, height - 1, y + i));
            result.set (x, y, sum);
        }

    return result;
}

Layer Layer::inverted() const
{
    Layer result (*this);
    for (auto& v : result.values)
        v = 1.0f - v;
    return result;
}

Layer Layer::times (const Layer& other) const
{
    // The assertion acts only in debug builds, so callers must pass a layer of equal size.
    jassert (other.width == width && other.height == height);
    Layer result (*this);
    for (size_t i = 0; i < values.size(); ++i)
        result.values[i] *= other.values[i];
    return result;
}

Layer Layer::scaled (float factor) const
{
    Layer result (*this);
    // The result is not clamped: a factor above 1 can exceed full coverage, which Canvas::blend()
    // limits when painting.
    for (auto& v : result.values)
        v *= factor;
    return result;
}

} // namespace artwork
