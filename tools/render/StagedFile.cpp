#include "StagedFile.h"
#include "RenderFailure.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace sornave::render
{
namespace
{
// Paths the signal handler may unlink. Fixed storage, because a handler may
// only call async-signal-safe functions and must not touch the heap.
constexpr int maxStagedFiles = 1024; // three per job, for every job a batch may run at once
constexpr size_t maxPathBytes = 4096;

struct RegistryEntry
{
    std::atomic<bool> claimed { false }; // taken by a thread (jobs of a batch stage files at once)
    std::atomic<bool> inUse { false };   // path complete: the handler may unlink it
    char path[maxPathBytes] {};
};

RegistryEntry registry[maxStagedFiles];

int registerPath (const juce::File& file)
{
    const auto utf8 = file.getFullPathName().toStdString();
    if (utf8.size() >= maxPathBytes)
        return -1;

    for (int slot = 0; slot < maxStagedFiles; ++slot)
    {
        auto expected = false;
        if (registry[slot].claimed.compare_exchange_strong (expected, true))
        {
            std::memcpy (registry[slot].path, utf8.c_str(), utf8.size() + 1);
            registry[slot].inUse.store (true);
            return slot;
        }
    }
    return -1;
}

void unregisterPath (int slot)
{
    if (slot >= 0)
    {
        registry[slot].inUse.store (false);
        registry[slot].claimed.store (false);
    }
}

extern "C" void removeStagedFilesAndExit (int signalNumber)
{
    for (auto& entry : registry)
        if (entry.inUse.load())
            ::unlink (entry.path);

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
} // namespace

StagedFile::StagedFile (const juce::File& target)
    : destination (target),
      temporary (target, juce::TemporaryFile::useHiddenFile)
{
    registrySlot = registerPath (temporary.getFile());

    // A file the interrupt handler does not know could outlive a Ctrl-C.
    if (registrySlot < 0)
        fail (ExitCode::internal, "too many files in progress to clean up after an interrupt");
}

StagedFile::~StagedFile()
{
    if (! committed)
        temporary.deleteTemporaryFile();

    unregisterPath (registrySlot);
}

void StagedFile::commit()
{
    if (! temporary.getFile().existsAsFile())
        fail (ExitCode::internal, "nothing was written for '" + destination.getFullPathName() + "'");

    // rename() replaces the destination in one step, so readers never see half a file.
    if (std::rename (temporary.getFile().getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) != 0)
        fail (ExitCode::badOutput, "cannot move the finished file to '" + destination.getFullPathName() + "'");

    committed = true;
    unregisterPath (registrySlot);
    registrySlot = -1;
}

void StagedFile::installInterruptCleanup()
{
    for (auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, removeStagedFilesAndExit);
}
} // namespace sornave::render
