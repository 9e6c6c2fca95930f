/*
 * Looks pictures up by name through one replaceable function, falling back to the embedded
 * resources while it is empty.
 */
#include "editor/EmbeddedImages.h"

#include "BinaryData.h"

namespace sornave
{
namespace
{
EmbeddedImages::Loader& activeLoader()
{
    // Constructed empty on first use, so static initialisation order elsewhere cannot matter.
    static EmbeddedImages::Loader loader;
    return loader;
}
} // namespace

juce::Image EmbeddedImages::load (const char* resourceName)
{
    if (auto& loader = activeLoader())
        return loader (resourceName);

    return loadEmbedded (resourceName);
}

// Takes no lock, so it must not overlap a load() on another thread.
void EmbeddedImages::setLoader (Loader loader) { activeLoader() = std::move (loader); }

juce::Image EmbeddedImages::loadEmbedded (const char* resourceName)
{
    int size = 0;

    if (const auto* data = BinaryData::getNamedResource (resourceName, size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);

    return {};
}
} // namespace sornave
