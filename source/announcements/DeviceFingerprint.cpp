#include "announcements/DeviceFingerprint.h"

#include <juce_cryptography/juce_cryptography.h>

namespace sornave
{
namespace
{
// Keeps our fingerprints apart from any other product's hash of the same machine.
// A fixed text, not the product's name: a fingerprint must never change.
constexpr const char* productSalt = "SORNAVE device fingerprint 1\n";

juce::String describeMachine()
{
    auto identity = juce::SystemStats::getUniqueDeviceID();

#if JUCE_LINUX || JUCE_BSD
    // JUCE's Linux identifier comes from firmware and processor model only,
    // which many machines of one model share; the installation's id sets them apart.
    for (auto path : { "/etc/machine-id", "/var/lib/dbus/machine-id" })
    {
        const juce::File file (path);

        if (file.existsAsFile())
        {
            identity << "\n" << file.loadFileAsString().trim();
            break;
        }
    }
#endif

    return identity;
}
} // namespace

juce::String fingerprintFromMachineIdentity (const juce::String& machineIdentity)
{
    return juce::SHA256 ((productSalt + machineIdentity).toUTF8()).toHexString();
}
} // namespace sornave

juce::String getDeviceFingerprint()
{
    // Working out the machine's identity starts child processes on Linux; do it once.
    static const juce::String fingerprint = sornave::fingerprintFromMachineIdentity (sornave::describeMachine());
    return fingerprint;
}
