#include "announcements/DeviceFingerprint.h"
#include "announcements/Sha256.h"

#include <gtest/gtest.h>

TEST (Sha256, MatchesThePublishedTestVectors)
{
    struct Case { juce::String message; const char* digest; };
    const Case cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
          "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1" },
        { juce::String::repeatedString ("a", 1000000),
          "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sornave::Sha256::hexOf (c.message), c.digest) << c.message.substring (0, 20);
}

TEST (Sha256, PaddingBoundariesGiveDistinctDigests)
{
    // Lengths around the 56- and 64-byte edges of the padding, where a wrong
    // split into one or two final blocks shows as collisions or repeats.
    juce::StringArray digests;

    for (int length = 50; length <= 130; ++length)
        digests.addIfNotAlreadyThere (sornave::Sha256::hexOf (juce::String::repeatedString ("x", length)));

    EXPECT_EQ (digests.size(), 81);
}

TEST (DeviceFingerprint, IsStableAndAnOpaqueHexDigest)
{
    const auto fingerprint = getDeviceFingerprint();

    EXPECT_EQ (fingerprint, getDeviceFingerprint());
    EXPECT_EQ (fingerprint.length(), 64);
    EXPECT_TRUE (fingerprint.containsOnly ("0123456789abcdef")) << fingerprint;
}

TEST (DeviceFingerprint, CarriesNoRawMachineOrUserIdentifier)
{
    const auto fingerprint = getDeviceFingerprint().toLowerCase();

    juce::StringArray identifiers { juce::SystemStats::getComputerName(), juce::SystemStats::getLogonName(),
                                    juce::SystemStats::getFullUserName(), juce::SystemStats::getUniqueDeviceID(),
                                    juce::File ("/etc/machine-id").loadFileAsString().trim() };

    for (auto& mac : juce::MACAddress::getAllAddresses())
    {
        identifiers.add (mac.toString());
        identifiers.add (mac.toString (":"));
        identifiers.add (mac.toString ({}));
    }

    for (auto& identifier : identifiers)
    {
        const auto text = identifier.trim().toLowerCase();

        // Very short strings (one or two digits) appear in any hex digest by chance.
        if (text.length() >= 6)
        {
            EXPECT_FALSE (fingerprint.contains (text)) << identifier;
        }
    }
}

TEST (DeviceFingerprint, DependsOnTheMachineIdentityOnlyThroughTheHash)
{
    const auto a = sornave::fingerprintFromMachineIdentity ("board 1234\nmachine-id abcdef");
    const auto b = sornave::fingerprintFromMachineIdentity ("board 1234\nmachine-id abcdeg");

    EXPECT_EQ (a, sornave::fingerprintFromMachineIdentity ("board 1234\nmachine-id abcdef"));
    EXPECT_NE (a, b);
    EXPECT_NE (a, sornave::Sha256::hexOf ("board 1234\nmachine-id abcdef")) << "the product salt is missing";
}
