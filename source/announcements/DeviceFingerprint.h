#pragma once

#include <juce_core/juce_core.h>

/** An opaque identifier of this computer for the announcement requests: the same
    string on every call on one computer, made by a one-way hash so that no
    hardware, network or user identifier can be read back from it. */
juce::String getDeviceFingerprint();

namespace sornave
{
/** The fingerprint made from a given description of the machine: a salted
    SHA-256, as 64 lower-case hexadecimal digits. */
juce::String fingerprintFromMachineIdentity (const juce::String& machineIdentity);
} // namespace sornave
