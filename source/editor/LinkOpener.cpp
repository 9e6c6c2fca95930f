/*
 * Keeps the opener in a function-local static, empty at first, so open falls back to the system
 * browser until setOpener stores one.
 */
#include "editor/LinkOpener.h"

namespace sornave
{
namespace
{
    LinkOpener::Function& activeOpener()
    {
        static LinkOpener::Function opener;
        return opener;
    }
} // namespace

void LinkOpener::open (const juce::URL& url)
{
    if (auto& opener = activeOpener())
        opener (url);
    else
        url.launchInDefaultBrowser();
}

void LinkOpener::setOpener (Function opener)
{
    activeOpener() = std::move (opener);
}
} // namespace sornave
