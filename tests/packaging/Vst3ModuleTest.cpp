// Reads the built VST3 module through its binary interface, as a host's scanner
// does: dlopen, ModuleEntry, GetPluginFactory, then the factory interfaces.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wunused-parameter", "-Wextra-semi")
#include <pluginterfaces/base/ipluginbase.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <dlfcn.h>

#include <array>
#include <cstring>

using namespace Steinberg;

namespace
{
// Owns the opened module for its lifetime. The constructor stops early when loading fails and
// leaves the remaining fields at their defaults, so a test can tell from them how far it came.
class LoadedModule
{
public:
    explicit LoadedModule (const char* path)
    {
        // RTLD_NOW resolves all symbols at once, so an unresolved one fails here rather than at a
        // later call. RTLD_LOCAL keeps the module's symbols out of the lookup for other libraries.
        handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return;

        using EntryFn = bool (*) (void*);
        // Has to run before the factory is requested. The entry function receives the dlopen
        // handle.
        if (auto entry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry")))
            entered = entry (handle);

        using FactoryFn = IPluginFactory* (*) ();
        if (auto getFactory = reinterpret_cast<FactoryFn> (dlsym (handle, "GetPluginFactory")))
            factory = getFactory();
    }

    // The order is fixed: the factory's code lives in the module, so it is released first, then
    // ModuleExit runs, and only then is the library closed.
    ~LoadedModule()
    {
        if (factory != nullptr)
            factory->release();

        if (handle != nullptr)
        {
            using ExitFn = bool (*)();
            if (auto exitFn = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit")))
                exitFn();
            dlclose (handle);
        }
    }

    void* handle = nullptr;
    // Stays false both when ModuleEntry is not exported and when it returns false.
    bool entered = false;
    IPluginFactory* factory = nullptr;
};

// A successful query adds a reference, which the caller has to release. Returns null when the
// interface is not offered.
template <typename Interface>
Interface* query (FUnknown* object)
{
    void* result = nullptr;
    if (object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

// Packs the first character into the highest byte: "Tlbd" becomes 0x546C6264. The casts through
// uint8_t keep a negative char from spreading its sign into the upper bytes.
uint32_t fourCharCode (const char* chars)
{
    return (uint32_t (uint8_t (chars[0])) << 24) | (uint32_t (uint8_t (chars[1])) << 16)
        | (uint32_t (uint8_t (chars[2])) << 8) | uint32_t (uint8_t (chars[3]));
}

// The 16 bytes of a class ID, from its four 32-bit words in the byte order that
// the SDK uses on this platform (COM-compatible on Windows, big-endian words elsewhere).
std::array<uint8_t, 16> classIdBytes (uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4)
{
    FUID id (w1, w2, w3, w4);
    std::array<uint8_t, 16> bytes {};
    id.toTUID (reinterpret_cast<char*> (bytes.data()));
    return bytes;
}

// Copies the ID into an array that can be compared with ==. As a parameter, a TUID is only a
// pointer, so the length is written out rather than taken with sizeof.
std::array<uint8_t, 16> bytesOf (const TUID tuid)
{
    std::array<uint8_t, 16> bytes {};
    std::memcpy (bytes.data(), tuid, 16);
    return bytes;
}

// One module is loaded for the whole suite and shared by its tests. Interfaces queried from its
// factory must be released within the test, before the teardown unloads the library.
class Vst3Module : public testing::Test
{
protected:
    static void SetUpTestSuite() { module = std::make_unique<LoadedModule> (SORNAVE_VST3_MODULE); }
    static void TearDownTestSuite() { module.reset(); }

    static inline std::unique_ptr<LoadedModule> module;
};
} // namespace

TEST_F (Vst3Module, LoadsAndExportsAFactory)
{
    ASSERT_NE (module->handle, nullptr) << dlerror();
    EXPECT_TRUE (module->entered);
    ASSERT_NE (module->factory, nullptr);
}

TEST_F (Vst3Module, FactoryNamesTheMakerWithTheUnicodeFlag)
{
    ASSERT_NE (module->factory, nullptr);
    PFactoryInfo info {};
    ASSERT_EQ (module->factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "TOLBARD AUDIO");
    // Compared for equality, not masked, so any additional flag fails too.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
    EXPECT_STREQ (info.url, SORNAVE_EXPECTED_WEBSITE);
    EXPECT_STREQ (info.email, SORNAVE_EXPECTED_EMAIL);
}

TEST_F (Vst3Module, OffersExactlyAProcessorAndAController)
{
    ASSERT_NE (module->factory, nullptr);
    auto* factory2 = query<IPluginFactory2> (module->factory);
    ASSERT_NE (factory2, nullptr);

    struct Expected
    {
        const char* category;
        uint32_t secondWord;
    };
    // Listed in factory order: the processor at index 0, the controller at index 1. Their class
    // IDs differ only in the second word.
    const Expected expected[] = {
        { "Audio Module Class", 0x9182FAEB },
        { "Component Controller Class", 0x1234ABCD },
    };

    // Fatal, because the loop below reads exactly these two indices.
    ASSERT_EQ (factory2->countClasses(), 2);

    for (int32 i = 0; i < 2; ++i)
    {
        PClassInfo2 info {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        SCOPED_TRACE (info.category);

        EXPECT_STREQ (info.name, "SORNAVE");
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.subCategories, "Fx|Dynamics");
        EXPECT_STREQ (info.vendor, "TOLBARD AUDIO");
        EXPECT_STREQ (info.version, "1.9.0");

        EXPECT_EQ (bytesOf (info.cid),
                   classIdBytes (0xABCDEF01, expected[i].secondWord, fourCharCode ("Tlbd"), fourCharCode ("SRNV")));
    }

    factory2->release();
}

// Compares the processor's ID with bytes written out by hand, so the check does not lean on the
// SDK's own conversion as classIdBytes does.
TEST_F (Vst3Module, ClassIdsMatchTheFourWordsHostsStoredProjectsWith)
{
    ASSERT_NE (module->factory, nullptr);
    PClassInfo info {};
    ASSERT_EQ (module->factory->getClassInfo (0, &info), kResultOk);

#if COM_COMPATIBLE
    // The first word is stored little-endian and the second as two little-endian halves:
    // 0x9182FAEB becomes 82 91 EB FA. The character words keep their order.
    const uint8_t platformOrder[16] = { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA,
                                        'T',  'l',  'b',  'd',  'S',  'R',  'N',  'V' };
#else
    // Every word is stored with its highest byte first, so 0x9182FAEB becomes 91 82 FA EB.
    const uint8_t platformOrder[16] = { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB,
                                        'T',  'l',  'b',  'd',  'S',  'R',  'N',  'V' };
#endif
    EXPECT_EQ (std::memcmp (info.cid, platformOrder, 16), 0);
}

TEST_F (Vst3Module, UnicodeClassInfoAgrees)
{
    ASSERT_NE (module->factory, nullptr);
    auto* factory3 = query<IPluginFactory3> (module->factory);
    ASSERT_NE (factory3, nullptr);

    PClassInfoW info {};
    ASSERT_EQ (factory3->getClassInfoUnicode (0, &info), kResultOk);
    // Name and vendor are UTF-16 here and are converted before comparing, while subCategories
    // remains a plain char string.
    EXPECT_EQ (
        juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.name))),
        "SORNAVE");
    EXPECT_EQ (juce::String (
                   juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.vendor))),
               "TOLBARD AUDIO");
    EXPECT_STREQ (info.subCategories, "Fx|Dynamics");
    // Balances the reference that query added.
    factory3->release();
}
