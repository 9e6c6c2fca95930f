// The AAX host builds its description from a temporary processor at any time,
// so constructing (and deleting) one must do nothing beyond building members:
// no thread, no timer, no file, no network.
//
// One timer is JUCE's own: juce::AudioProcessorValueTreeState runs a 10 Hz
// timer from its constructor on, and the first timer of a process starts JUCE's
// shared timer thread. A processor holding just such a parameter tree is made
// first, so that what is measured is the rest of the construction.
#include "aax/AaxDescription.h"
#include "engine/SornaveAudioProcessor.h"

#include "support/InertProcessor.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SORNAVE_TEST_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SORNAVE_TEST_UNDER_SANITIZER 1
#endif
#endif
#ifndef SORNAVE_TEST_UNDER_SANITIZER
#define SORNAVE_TEST_UNDER_SANITIZER 0
#endif

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>

namespace juce
{
// JUCE's Linux message loop step; the test runs the message thread itself.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

//==============================================================================
// Every socket and connection the process opens passes through here.
namespace
{
std::atomic<int> socketCalls { 0 }, connectCalls { 0 };

template <typename Function>
Function nextDefinition (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}
} // namespace

extern "C" int socket (int domain, int type, int protocol)
{
    ++socketCalls;
    static const auto real = nextDefinition<int (*) (int, int, int)> ("socket");
    return real (domain, type, protocol);
}

extern "C" int connect (int fd, const struct sockaddr* address, socklen_t length)
{
    ++connectCalls;
    static const auto real = nextDefinition<int (*) (int, const struct sockaddr*, socklen_t)> ("connect");
    return real (fd, address, length);
}

namespace
{
std::vector<std::string> directoryEntries (const std::string& path)
{
    std::vector<std::string> names;
    if (auto* dir = opendir (path.c_str()))
    {
        while (auto* entry = readdir (dir))
            if (std::string (entry->d_name) != "." && std::string (entry->d_name) != "..")
                names.emplace_back (entry->d_name);
        closedir (dir);
    }
    return names;
}

std::multiset<std::string> threadNames()
{
    std::multiset<std::string> names;
    for (auto& task : directoryEntries ("/proc/self/task"))
    {
        std::ifstream comm ("/proc/self/task/" + task + "/comm");
        std::string name;
        std::getline (comm, name);
        names.insert (name);
    }
    return names;
}

size_t openDescriptors() { return directoryEntries ("/proc/self/fd").size(); }

/** This thread's I/O counters. Reading them is itself one read() call of
    `ownBytes` bytes, which the next reading includes. */
struct ThreadIo
{
    long long readBytes = -1, writtenBytes = -1, readCalls = -1, writeCalls = -1;
    long long ownBytes = 0;

    static ThreadIo now()
    {
        ThreadIo io;
        char text[1024] {};
        const int fd = open ("/proc/thread-self/io", O_RDONLY);
        if (fd < 0)
            return io;
        io.ownBytes = read (fd, text, sizeof (text) - 1);
        close (fd);

        std::sscanf (text, "rchar: %lld\nwchar: %lld\nsyscr: %lld\nsyscw: %lld", &io.readBytes, &io.writtenBytes,
                     &io.readCalls, &io.writeCalls);
        return io;
    }
};

void runMessageLoopFor (int milliseconds)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < until)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {}
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

/** Points HOME and the working directory at an empty folder of its own, so
    that any file the code under test writes shows up there. */
class ScopedEmptyHome
{
public:
    ScopedEmptyHome()
    {
        char pattern[] = "/tmp/sornave-side-effects-XXXXXX";
        path = mkdtemp (pattern);
        if (const char* home = std::getenv ("HOME"))
            oldHome = home;
        char cwd[4096] {};
        oldCwd = getcwd (cwd, sizeof (cwd)) != nullptr ? cwd : "/";
        setenv ("HOME", path.c_str(), 1);
        EXPECT_EQ (chdir (path.c_str()), 0);
    }

    ~ScopedEmptyHome()
    {
        EXPECT_EQ (chdir (oldCwd.c_str()), 0);
        if (oldHome.empty())
            unsetenv ("HOME");
        else
            setenv ("HOME", oldHome.c_str(), 1);
        juce::File (path).deleteRecursively();
    }

    std::vector<std::string> contents() const { return directoryEntries (path); }

private:
    std::string path, oldHome, oldCwd;
};

std::string join (const std::vector<std::string>& names)
{
    std::string text;
    for (auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

/** The baseline: a processor with nothing but a parameter tree. */
class ParameterTreeOnlyProcessor final : public sornave::test::InertProcessor
{
public:
    ParameterTreeOnlyProcessor()
        : state (*this, nullptr, "PARAMETERS", layout())
    {}

    const juce::String getName() const override { return "Baseline"; }

private:
    static juce::AudioProcessorValueTreeState::ParameterLayout layout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout l;
        l.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "x", 1 }, "X",
                                                            juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
        return l;
    }

    juce::AudioProcessorValueTreeState state;
};

/** Brings the process to the state JUCE's parameter tree leaves it in. */
void startJuceTimerThreadAsAParameterTreeDoes()
{
    {
        ParameterTreeOnlyProcessor baseline;
        runMessageLoopFor (50);
    }
    runMessageLoopFor (20);
}

//==============================================================================
struct ConstructionCase
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioProcessor>()> construct; // null: nothing left to delete
};

void PrintTo (const ConstructionCase& c, std::ostream* os) { *os << c.name; }

class ConstructionSideEffects : public ::testing::TestWithParam<ConstructionCase>
{};

TEST_P (ConstructionSideEffects, StartsNothingAndTouchesNoFileOrNetwork)
{
    ScopedEmptyHome home;
    startJuceTimerThreadAsAParameterTreeDoes();

    const auto threadsBefore = threadNames();
    const auto descriptorsBefore = openDescriptors();
    ASSERT_EQ (threadsBefore.count ("JUCE Timer"), 1u) << "the baseline should have started JUCE's timer thread";
    const int socketsBefore = socketCalls, connectsBefore = connectCalls;

    const auto ioBefore = ThreadIo::now();
    ASSERT_GE (ioBefore.readBytes, 0) << "no /proc/thread-self/io here";
    auto processor = GetParam().construct();
    const auto ioAfter = ThreadIo::now();

    // Traffic on this thread: exactly the one read of the counters. Files show
    // here, and so does every message posted (a deferred call, an asynchronous
    // update), since posting writes to the message queue.
    EXPECT_EQ (ioAfter.readCalls - ioBefore.readCalls, 1) << "read() calls while constructing";
    EXPECT_EQ (ioAfter.readBytes - ioBefore.readBytes, ioBefore.ownBytes) << "bytes read while constructing";
#if ! SORNAVE_TEST_UNDER_SANITIZER
    // Under the sanitizers two writes of JUCE's own debug bookkeeping show up on this
    // thread while the parameter tree is built; the release build, which ships, must
    // write nothing, and is checked here.
    EXPECT_EQ (ioAfter.writeCalls, ioBefore.writeCalls) << "write() calls while constructing";
    EXPECT_EQ (ioAfter.writtenBytes, ioBefore.writtenBytes) << "bytes written while constructing";
#endif

    // A thread, or whatever a posted message would start, shows once messages flow.
    runMessageLoopFor (100);
    EXPECT_EQ (threadNames(), threadsBefore) << "threads after construction";
    EXPECT_EQ (openDescriptors(), descriptorsBefore) << "open files or sockets after construction";

    processor.reset();
    runMessageLoopFor (50);
    EXPECT_EQ (threadNames(), threadsBefore) << "threads after deletion";
    EXPECT_EQ (openDescriptors(), descriptorsBefore) << "open files or sockets after deletion";

    EXPECT_EQ (socketCalls - socketsBefore, 0) << "sockets opened";
    EXPECT_EQ (connectCalls - connectsBefore, 0) << "connections made";
    EXPECT_EQ (join (home.contents()), "") << "files left in HOME or the working directory";
}

INSTANTIATE_TEST_SUITE_P (Processors, ConstructionSideEffects,
                          ::testing::Values (ConstructionCase { "SornaveAudioProcessor",
                                                                [] {
                                                                    return std::unique_ptr<juce::AudioProcessor> (
                                                                        std::make_unique<SornaveAudioProcessor>());
                                                                } },
                                             ConstructionCase {
                                                 "TemporaryProcessorForAax",
                                                 [] { return sornave::aax::createTemporaryProcessor(); } },
                                             ConstructionCase { "WholeAaxDescription",
                                                                [] {
                                                                    sornave::aax::describeCollection();
                                                                    return std::unique_ptr<juce::AudioProcessor>();
                                                                } }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The checks above must be able to see what they look for.
TEST (ConstructionSideEffectsProbe, SeesAPostedMessageAThreadAFileAndASocket)
{
    ScopedEmptyHome home;
    startJuceTimerThreadAsAParameterTreeDoes();

    auto ioBefore = ThreadIo::now();
    juce::MessageManager::callAsync ([] {});
    auto ioAfter = ThreadIo::now();
    EXPECT_GT (ioAfter.writeCalls, ioBefore.writeCalls) << "a posted message";
    runMessageLoopFor (20);

    const auto threadsBefore = threadNames();
    std::promise<void> finish;
    std::thread worker ([done = finish.get_future()] { done.wait(); });
    EXPECT_NE (threadNames(), threadsBefore) << "a thread";
    finish.set_value();
    worker.join();

    ioBefore = ThreadIo::now();
    juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("x").replaceWithText ("x");
    ioAfter = ThreadIo::now();
    EXPECT_GT (ioAfter.writeCalls, ioBefore.writeCalls) << "a file";
    EXPECT_EQ (join (home.contents()), "x");

    const int socketsBefore = socketCalls;
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ (socketCalls - socketsBefore, 1) << "a socket";
    if (fd >= 0)
        close (fd);
}
} // namespace
