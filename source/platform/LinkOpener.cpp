#include "platform/LinkOpener.h"

namespace sornave
{
namespace
{
LinkOpener::Function& activeOpener()
{
    static LinkOpener::Function opener;
    return opener;
}

bool isRefusedCharacter (juce::juce_wchar c)
{
    if (c <= 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f))
        return true; // control characters and white space

    // Line separators and bidirectional overrides can disguise an address.
    if (c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069))
        return true;

    // On Linux the launcher passes the address to a shell inside double
    // quotes, where these characters still act.
    return c == '"' || c == '`' || c == '$' || c == '\\';
}

bool hasOnlyAllowedCharacters (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (isRefusedCharacter (*p))
            return false;

    return true;
}

bool isAbsoluteWebAddress (const juce::String& text)
{
    juce::String rest;

    if (text.startsWithIgnoreCase ("https://"))
        rest = text.substring (8);
    else if (text.startsWithIgnoreCase ("http://"))
        rest = text.substring (7);
    else
        return false;

    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);
    const auto hostAndPort = authority.fromLastOccurrenceOf ("@", false, false);
    const auto host = hostAndPort.startsWithChar ('[') ? hostAndPort.upToFirstOccurrenceOf ("]", true, false)
                                                       : hostAndPort.upToFirstOccurrenceOf (":", false, false);
    return host.isNotEmpty();
}
} // namespace

bool LinkOpener::isSafeToOpen (const juce::String& linkUrl)
{
    const auto isAcceptable = [] (const juce::String& address) {
        return address.getNumBytesAsUTF8() <= (size_t) maxAddressBytes && isAbsoluteWebAddress (address)
            && hasOnlyAllowedCharacters (address);
    };

    // The launcher is given the address as juce::URL writes it back; check that too.
    return isAcceptable (linkUrl) && isAcceptable (juce::URL (linkUrl).toString (true));
}

void LinkOpener::open (const juce::URL& url)
{
    if (! isSafeToOpen (url.toString (true)))
        return;

    if (auto& opener = activeOpener())
        opener (url);
    else
        url.launchInDefaultBrowser();
}

void LinkOpener::setOpener (Function opener) { activeOpener() = std::move (opener); }
} // namespace sornave
