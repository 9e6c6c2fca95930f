/*
 * Checks that a machine identity turns into a fixed fingerprint that does not give the identity
 * away. Two tests feed chosen text to fingerprintFromMachineIdentity and compare the result with
 * known digests, with that of a nearly equal identity and with an unsalted hash. The other two
 * call getDeviceFingerprint on the machine running the tests, so they can check its form, its
 * repeatability and the absence of readable identifiers, but not an exact value.
 */
#include "announcements/DeviceFingerprint.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

// Fingerprints already sent must never change: each digest here is the SHA-256 of the
// salt and the identity's UTF-8 bytes, worked out with coreutils' sha256sum. The lengths
// sit at the edges of SHA-256's padding (55, 56, 63, 64, 65, 119, 120 and 128 bytes with
// the 29-byte salt), where a hash that splits its last blocks wrongly gives another digest.
TEST (DeviceFingerprint, IsTheSaltedSha256OfTheIdentitysUtf8)
{
    struct Case
    {
        juce::String identity;
        const char* digest;
    };
    // With the 29-byte salt, 26 x's make 55 bytes, which with SHA-256's marker byte and 8-byte
    // length exactly fill one 64-byte block; 27 make 56 and need a second block. The
    // CharPointer_UTF8 case mixes sequences of one to four bytes.
    const Case cases[] = {
        { "", "a07972b06dac6e3bf257d39ba65535d202b4dfa0877c36d1caa98af87122df22" },
        { "board 1234\nmachine-id abcdef", "3c5b5995c33c6641871fe2c5f6cff88b6812a654ba66e28146f5fe4004c166da" },
        { juce::String::repeatedString ("x", 26), "09f722a75fe2cb95420198217efdc84badf1e28a6e6fc642e136c30c864a62ff" },
        { juce::String::repeatedString ("x", 27), "f9328857486ff00057fd7a71a650f6342479e16ba0a08300b53c3f6438c5da7a" },
        { juce::String::repeatedString ("x", 34), "121f6c4b651fb4d817d39287c9f56552fcb08fbcbbd5b3d36578f0233466fdbc" },
        { juce::String::repeatedString ("x", 35), "9278f3f4dde606c68c03eb824a9a04c8be5477480d7cb679bbcb68bd10ab99f6" },
        { juce::String::repeatedString ("x", 36), "9fcf6a12ac6102e3fa20b89714ad5bda9b73310d0873542449c0c8c35d6bf7e6" },
        { juce::String::repeatedString ("x", 90), "459dff9fcb0d75ded680e343407c305a503a6b662abb5868e9634671aa77ea26" },
        { juce::String::repeatedString ("x", 91), "88c64cf6e9648ab322713e9540c2c0e1c38278828635e165c117eaca772b1834" },
        { juce::String::repeatedString ("x", 99), "872fc970b15d9b7a933b91e700272f210390a3a54b3febb81b0fed35a2b0b2fe" },
        { juce::String (juce::CharPointer_UTF8 ("Ger\xc3\xa4t \xc3\xbc \xe6\xa9\x9f\xe6\xa2\xb0 \xf0\x9f\x8e\xa4")),
          "e9fa0af05594388de27cd4f4bdffd92e79977737e50a77d13d9653f6ed573238" },
        { juce::String::repeatedString ("a", 1000000),
          "2d1233f79d8aea3c6983f618d7499504752a9db05f2a0a7174bf647257e145c1" },
    };

    // The failure message shows the byte count and at most 20 characters, so the million-character
    // identity cannot flood the log.
    for (const auto& c : cases)
        EXPECT_EQ (sornave::fingerprintFromMachineIdentity (c.identity), c.digest)
            << c.identity.getNumBytesAsUTF8() << " bytes: " << c.identity.substring (0, 20);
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
        // The bare form, twelve hex digits without separators, matters most: it is the one that a
        // string of hex digits could contain.
        identifiers.add (mac.toString());
        identifiers.add (mac.toString (":"));
        identifiers.add (mac.toString ({}));
    }

    for (auto& identifier : identifiers)
    {
        // Both sides are lower-cased because contains is case-sensitive. An identifier that came
        // back empty, such as a missing /etc/machine-id, drops out at the length check.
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
    EXPECT_NE (a, juce::SHA256 (juce::CharPointer_UTF8 ("board 1234\nmachine-id abcdef")).toHexString())
        << "the product salt is missing";
}
