/*
 * Pins down which announcement links may be opened, and that LinkOpener refuses unsuitable ones
 * before the launcher is called. The first test runs a table of addresses through
 * isOpenableAnnouncementLink; the second swaps the launcher for a recorder and looks at what
 * reaches it. Both use linkOfBytes to build addresses of an exact UTF-8 size for the 2048-byte
 * limit.
 */
#include "announcements/AnnouncementLink.h"

#include <gtest/gtest.h>

namespace
{
/** An https address of exactly `bytes` UTF-8 bytes, its path made of `filler`. */
juce::String linkOfBytes (int bytes, const juce::String& filler = "a")
{
    juce::String link ("https://example.com/");

    // The prefix is 20 bytes. For 2049 bytes with a two-byte filler, this loop adds 1014 fillers
    // to reach 2048, and the next loop makes up the odd byte with an "a". The filler must not be
    // empty, or the length would never grow; a size below 20 just gives the prefix.
    while ((int) link.getNumBytesAsUTF8() + (int) filler.getNumBytesAsUTF8() <= bytes)
        link << filler;

    while ((int) link.getNumBytesAsUTF8() < bytes)
        link << "a";

    return link;
}
} // namespace

TEST (AnnouncementLink, OpensOnlyAbsoluteWebAddressesThatAreSafeToLaunch)
{
    struct Case
    {
        juce::String url;
        bool openable;
    };
    // In the last two rows each two-byte character would take six bytes once percent-escaped. The
    // query grows from 823 bytes to 2423 and is refused; the path is 1020 bytes as written and is
    // expected to open, though it would be 3020 if escaped.
    const Case cases[] = {
        { "https://example.com", true },
        { "http://example.com/path?x=1&y=2#part", true },
        { "HTTPS://EXAMPLE.COM/Offer", true },
        { "https://user@example.com:8443/a", true },
        { "https://[::1]:8080/", true },
        { "https://example.com/?q=%22quoted%22", true },
        { "https://example.com/%24%28id%29", true },
        { juce::CharPointer_UTF8 ("https://b\xc3\xbc"
                                  "cher.example/neu"),
          true },

        { "", false },
        { "file:///etc/passwd", false },
        { "FILE:///tmp/x", false },
        { "javascript:alert(1)", false },
        { "data:text/html,<b>hi</b>", false },
        { "ftp://example.com/file", false },
        { "mailto:someone@example.com", false },
        { "someone@example.com", false },
        { "//example.com/news", false },
        { "/news", false },
        { "news.html", false },
        { "https://", false },
        { "https:///path", false },
        { "https://:443/", false },
        { "https://user@/x", false },
        { "http:/example.com", false },
        { "https:example.com", false },
        { "httpx://example.com", false },
        { " https://example.com", false },
        { "https://example.com/a b", false },
        { "https://example.com/\n", false },
        { "https://exa\tmple.com", false },
        { "https://example.com/\r\nx", false },
        { juce::String ("https://example.com/") + juce::String::charToString (0x7f), false },
        { juce::String ("https://example.com/") + juce::String::charToString (0x85), false },
        { juce::String ("https://example.com/") + juce::String::charToString (0x202e) + "gpj.exe", false },
        { "https://example.com/$(reboot)", false },
        { "https://example.com/`id`", false },
        { "https://example.com/\"; id; \"", false },
        { "https://example.com/a\\b", false },

        // Length, in UTF-8 bytes: the limit itself opens, one byte more does not.
        { linkOfBytes (2048), true },
        { linkOfBytes (2049), false },
        { linkOfBytes (3 * 1024), false },
        { linkOfBytes (20 * 1024), false },
        { linkOfBytes (2049, juce::CharPointer_UTF8 ("\xc3\xbc")), false }, // 2049 bytes in fewer characters
        { linkOfBytes (2048, juce::CharPointer_UTF8 ("\xc3\xbc")), true },
        // Short as written, but longer than the limit as the launcher is given it.
        { "https://example.com/" + juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xbc"), 500), true },
        { "https://example.com/?q=" + juce::String::repeatedString (juce::CharPointer_UTF8 ("\xc3\xbc"), 400), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sornave::isOpenableAnnouncementLink (c.url), c.openable) << c.url;
}

TEST (LinkOpener, NeverHandsAnUnsafeAddressToTheLauncher)
{
    juce::StringArray opened;
    sornave::LinkOpener::setOpener ([&] (const juce::URL& url) { opened.add (url.toString (true)); });

    sornave::LinkOpener::open (juce::URL ("https://example.com/offer"));
    sornave::LinkOpener::open (juce::URL ("https://example.com/$(reboot)"));
    sornave::LinkOpener::open (juce::URL ("file:///etc/passwd"));
    sornave::LinkOpener::open (juce::URL (linkOfBytes (3 * 1024)));

    // The recorder holds a reference to the local list, so it must be taken out before the test
    // returns; a later open would otherwise write to a dead object.
    sornave::LinkOpener::setOpener ({});
    // Comparing the whole list shows both that a single address got through and that it arrived
    // unchanged.
    EXPECT_EQ (opened, juce::StringArray ({ "https://example.com/offer" }));
}
