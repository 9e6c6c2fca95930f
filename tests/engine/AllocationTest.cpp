// Counts every heap allocation and every mutex lock made while processBlock runs, by
// replacing the global operator new family, the C allocation functions and the pthread
// mutex calls of this test binary. Only calls on the processing thread inside the
// counted window are counted.

#include "engine/ParameterLayout.h"
#include "support/ProcessorHarness.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <pthread.h>
#include <new>
#include <random>

// glibc's own entry points. The replacements below call these, since calling malloc from inside
// malloc would recurse.
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void* __libc_memalign (size_t, size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local volatile bool countingHere = false; // volatile: stores around calls the compiler may take for pure stay
// Shared by the whole test binary, so a test must set them to 0 before it counts.
std::atomic<long> allocationsWhileCounting { 0 };
std::atomic<long> locksWhileCounting { 0 };

using MutexCall = int (*) (pthread_mutex_t*);

/** The C library's own definition, looked up on first use (no guarded static: its guard
    would itself lock). */
MutexCall libraryMutexCall (std::atomic<MutexCall>& cache, const char* name)
{
    // Two threads may both find null and look the function up; they store the same address, so the
    // race does no harm.
    auto fn = cache.load (std::memory_order_acquire);
    if (fn == nullptr)
    {
        // RTLD_NEXT skips this binary's definition. A plain lookup could find the replacement
        // below, which would then call itself without end.
        fn = reinterpret_cast<MutexCall> (dlsym (RTLD_NEXT, name));
        cache.store (fn, std::memory_order_release);
    }
    return fn;
}

// Constant-initialised, so they are ready even for locks taken by static constructors before main.
std::atomic<MutexCall> libraryLock { nullptr }, libraryTryLock { nullptr };

inline void noteAllocation() noexcept
{
    if (countingHere)
        allocationsWhileCounting.fetch_add (1, std::memory_order_relaxed);
}

// Counts on the current thread for as long as the object lives. Windows must not be nested,
// because the inner destructor switches counting off for the outer one too.
struct CountingWindow
{
    CountingWindow() { countingHere = true; }
    ~CountingWindow() { countingHere = false; }
};

// Goes to __libc_malloc directly, so one new counts once and not again in malloc. Size 0 becomes 1
// because operator new may not return null, while malloc (0) may.
void* allocateOrThrow (size_t size)
{
    noteAllocation();
    if (auto* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// The C function takes the alignment first, the reverse of the order here. Its memory can go back
// through __libc_free like other blocks.
void* allocateAligned (size_t size, size_t alignment)
{
    noteAllocation();
    if (auto* p = __libc_memalign (alignment, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }
    void* calloc (size_t n, size_t size)
    {
        noteAllocation();
        return __libc_calloc (n, size);
    }
    // Counted even when the block could stay in place, since whether it moves is not known
    // beforehand.
    void* realloc (void* p, size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }
    void* memalign (size_t alignment, size_t n)
    {
        noteAllocation();
        return __libc_memalign (alignment, n);
    }
    void* aligned_alloc (size_t alignment, size_t n)
    {
        noteAllocation();
        return __libc_memalign (alignment, n);
    }
    int posix_memalign (void** out, size_t alignment, size_t n)
    {
        noteAllocation();
        *out = __libc_memalign (alignment, n);
        return *out != nullptr ? 0 : ENOMEM;
    }

    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        // Counted before the lock is taken, so a thread that has to wait is counted as well.
        if (countingHere)
            locksWhileCounting.fetch_add (1, std::memory_order_relaxed);
        return libraryMutexCall (libraryLock, "pthread_mutex_lock") (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        // An attempt counts whether or not it gets the mutex.
        if (countingHere)
            locksWhileCounting.fetch_add (1, std::memory_order_relaxed);
        return libraryMutexCall (libraryTryLock, "pthread_mutex_trylock") (m);
    }
}

// clang-format off
void* operator new (size_t size)                                    { return allocateOrThrow (size); }
void* operator new[] (size_t size)                                  { return allocateOrThrow (size); }
// The nothrow forms report failure by returning null, so they cannot share allocateOrThrow.
void* operator new (size_t size, const std::nothrow_t&) noexcept    { noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept  { noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new (size_t size, std::align_val_t a)                { return allocateAligned (size, (size_t) a); }
void* operator new[] (size_t size, std::align_val_t a)              { return allocateAligned (size, (size_t) a); }
// Frees are not counted. The deletes, sized and aligned ones included, can share __libc_free
// because the matching news take their memory from the same C library heap.
void operator delete (void* p) noexcept                             { __libc_free (p); }
void operator delete[] (void* p) noexcept                           { __libc_free (p); }
void operator delete (void* p, size_t) noexcept                     { __libc_free (p); }
void operator delete[] (void* p, size_t) noexcept                   { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept           { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept         { __libc_free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept   { __libc_free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { __libc_free (p); }
// clang-format on

namespace
{
using sornave::testing::ProcessorHarness;

TEST (AllocationCounter, SeesAllocationsInsideTheWindow)
{
    allocationsWhileCounting = 0;
    {
        CountingWindow window;
        // One count for new and one for malloc make the 2 expected below; the delete and the free
        // add nothing.
        auto* p = new int (3);
        delete p;
        void* q = std::malloc (10);
        std::free (q);
    }
    EXPECT_EQ (allocationsWhileCounting.load(), 2);

    // The window has closed, so the total must stay at 2.
    auto* outside = new int (4);
    delete outside;
    EXPECT_EQ (allocationsWhileCounting.load(), 2);
}

TEST (LockCounter, SeesMutexLocksInsideTheWindow)
{
    locksWhileCounting = 0;
    juce::CriticalSection section;
    {
        CountingWindow window;
        // JUCE's CriticalSection is a pthread mutex here, so one scoped lock gives one count;
        // unlocking is not intercepted. This test shows that a count of 0 further down means
        // something.
        const juce::ScopedLock lock (section);
    }
    EXPECT_EQ (locksWhileCounting.load(), 1);
}

struct AllocationCase
{
    double rate;
    int channels;
};

class NoAllocation : public ::testing::TestWithParam<AllocationCase>
{};

// 10,000 blocks of random length, with the controls, the target, learning and the host's
// bypass changed between blocks; nothing inside processBlock (or processBlockBypassed)
// may allocate or take a lock.
TEST_P (NoAllocation, NorLockInTenThousandBlocksOfRandomLength)
{
    const auto [rate, channels] = GetParam();
    const auto speech = sornave::testing::makeSpeechLikeStereo (rate, 4.0, 3);

    ProcessorHarness harness (channels);
    // 4096 is also the longest block drawn below, so no block exceeds what was prepared.
    harness.prepare (rate, 4096);

    // A fixed seed, so a failing sequence of lengths and values repeats on the next run.
    std::mt19937 rng (42);
    std::uniform_int_distribution<int> blockLength (1, 4096);
    using sornave::pushParameter, sornave::zoneWidthParameter, sornave::TargetLearner;
    std::uniform_real_distribution<float> push (pushParameter.minimum, pushParameter.maximum),
        width (zoneWidthParameter.minimum, zoneWidthParameter.maximum),
        target (TargetLearner::lowestTargetDb, TargetLearner::highestTargetDb);
    juce::AudioBuffer<float> buffer (channels, 4096);
    juce::MidiBuffer midi;
    size_t position = 0;

    allocationsWhileCounting = 0;
    locksWhileCounting = 0;

    for (int block = 0; block < 10000; ++block)
    {
        harness.setParameter ("push", push (rng));
        harness.setParameter ("bigBracketWidth", width (rng));

        // A cycle of 50 blocks, run 200 times: learning from block 0 until 20, a new target at 30,
        // bypass from 35 to 41.
        switch (block % 50)
        {
            case 0: harness->startLearning(); break;
            case 20: harness->stopLearning(); break;
            case 30: harness->setReferenceDb (target (rng)); break;
            default: break;
        }

        const auto n = blockLength (rng);
        // The last argument keeps the memory allocated for 4096 samples, so shorter blocks reuse
        // it.
        buffer.setSize (channels, n, false, false, true);
        // The position carries on from block to block and wraps at the end of the speech, so the
        // blocks join up into one looped signal.
        for (int ch = 0; ch < channels; ++ch)
            for (int k = 0; k < n; ++k)
                buffer.setSample (ch, k, speech[(size_t) ch][(position + (size_t) k) % speech[0].size()]);
        position += (size_t) n;

        // the host's bypass now and then: bypassed blocks and the fades either way
        const bool bypassed = block % 50 >= 35 && block % 50 < 42;
        {
            // Opened around the call alone, because the parameter changes and buffer filling above
            // may allocate.
            CountingWindow window;
            if (bypassed)
                harness->processBlockBypassed (buffer, midi);
            else
                harness->processBlock (buffer, midi);
        }
    }

    // Totals over the 10,000 blocks: a failure shows that something allocated or locked, not in
    // which block.
    EXPECT_EQ (allocationsWhileCounting.load(), 0);
    EXPECT_EQ (locksWhileCounting.load(), 0);
}

INSTANTIATE_TEST_SUITE_P (RatesAndLayouts, NoAllocation,
                          ::testing::Values (AllocationCase { 44100.0, 1 }, AllocationCase { 44100.0, 2 },
                                             AllocationCase { 48000.0, 1 }, AllocationCase { 48000.0, 2 },
                                             AllocationCase { 96000.0, 1 }, AllocationCase { 96000.0, 2 },
                                             AllocationCase { 192000.0, 1 }, AllocationCase { 192000.0, 2 }),
                          [] (const auto& caseInfo) {
                              // GoogleTest names may hold no decimal point, hence the cast:
                              // 44100.0 with one channel becomes "44100mono".
                              return std::to_string ((int) caseInfo.param.rate)
                                  + (caseInfo.param.channels == 1 ? "mono" : "stereo");
                          });
} // namespace
