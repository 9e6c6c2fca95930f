#pragma once

#include <juce_core/juce_core.h>

namespace sornave::render
{
/** A file written under a hidden temporary name beside its destination and
    moved into place by commit(). Until then the destination is untouched; a
    staged file that is never committed is deleted, also when the run is
    interrupted by SIGINT, SIGTERM or SIGHUP. */
class StagedFile
{
public:
    explicit StagedFile (const juce::File& destination);
    ~StagedFile();

    const juce::File& getTemporaryFile() const noexcept { return temporary.getFile(); }
    const juce::File& getDestination() const noexcept { return destination; }

    /** Throws RenderFailure (badOutput) when the move fails. */
    void commit();

    /** Installs the signal handlers that remove uncommitted staged files. */
    static void installInterruptCleanup();

private:
    juce::File destination;
    juce::TemporaryFile temporary;
    int registrySlot = -1;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (StagedFile)
};
} // namespace sornave::render
