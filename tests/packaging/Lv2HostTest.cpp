// Runs the built LV2 bundle in a small lilv host of our own: lilv is an
// independent implementation of the LV2 host side, so this checks the bundle
// as other LV2 hosts will read it, not as JUCE wrote it.

#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
// This is both the length of every block handed to the plug-in and the size of the audio buffers.
// It is also the nominal and default maximum length stated at instantiation, so these must change
// together.
constexpr int blockSize = 512;

/** The urid:map feature: URIs numbered in the order they are first seen. */
class UridMap
{
public:
    LV2_URID map (const char* uri)
    {
        // Identifiers are the index plus one, since LV2 reserves 0 for "no URI": the first URI
        // seen gets 1, the third gets 3. Entries are never removed, so an identifier keeps its
        // meaning as long as the map lives.
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return LV2_URID (i + 1);
        uris.emplace_back (uri);
        return LV2_URID (uris.size());
    }

    std::string unmap (LV2_URID urid) const
    {
        // Identifier 0 and identifiers not handed out yet give an empty string instead of reading
        // past the list.
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1] : std::string();
    }

    // The handle is the address of this object, so a copied or moved map would still point at the
    // one it came from. The lambda captures nothing, which lets it convert to the plain C function
    // pointer that LV2 expects.
    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle h, const char* uri) {
                              return static_cast<UridMap*> (h)->map (uri);
                          } };

private:
    std::vector<std::string> uris;
};

struct LilvWorldDeleter
{
    void operator() (LilvWorld* w) const { lilv_world_free (w); }
};
// Freeing an instance also runs the plug-in's cleanup, so it has to be deactivated before this is
// called; the destructor of HostedPlugin sees to that.
struct LilvInstanceDeleter
{
    void operator() (LilvInstance* i) const { lilv_instance_free (i); }
};

/** How a host states bufsz:maxBlockLength: the atom type, the number of bytes
    and the value, stored as a signed integer of that size in native byte order. */
struct BlockLengthForm
{
    // Type and size are set independently, so a case can pair atom:Int with 8 bytes although that
    // atom type is defined as 4 bytes wide.
    const char* type;
    uint32_t size;
    int64_t value;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter of a
// failing case.
void PrintTo (const BlockLengthForm& form, std::ostream* os)
{
    *os << form.type << " in " << form.size << " bytes, " << form.value;
}

constexpr BlockLengthForm int32Form { LV2_ATOM__Int, 4, blockSize };

/** One plug-in instance with every port connected to a buffer of ours. */
class HostedPlugin
{
public:
    // When instantiation fails, the constructor returns early with no port connected, and valid()
    // tells the caller. The map is kept by reference and must outlive the instance, as the plug-in
    // may hold on to its feature.
    HostedPlugin (LilvWorld* world, const LilvPlugin* plugin, UridMap& urids, BlockLengthForm maxBlock = int32Form)
        : urids (urids)
    {
        const auto intType = urids.map (LV2_ATOM__Int);
        storeInteger (maxBlock.value, maxBlock.size, maxBlockValue.data());
        // The options hold pointers into this object, not values. The last entry, with key 0 and a
        // null value, ends the array for the plug-in, which gets no count.
        blockOptions = { {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), maxBlock.size,
              urids.map (maxBlock.type), maxBlockValue.data() },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType,
              &minBlockValue },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType,
              &nominalValue },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        } };
        // These are filled in after their addresses were taken, which works because the plug-in
        // first sees the options in the instantiate call below.
        minBlockValue = 1;
        nominalValue = blockSize;

        mapFeature = { LV2_URID__map, &urids.feature };
        optionsFeature = { LV2_OPTIONS__options, blockOptions.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        // The feature list ends with a null pointer, as LV2 requires. boundedBlockLength carries
        // no data; its presence alone is the host's promise to respect the stated limits.
        features = { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance.reset (lilv_plugin_instantiate (plugin, sampleRate, features.data()));
        if (instance == nullptr)
            return;

        // Ports are looked up by symbol, because the symbol is the stable name of a port while its
        // index may differ between builds. A symbol that the plug-in does not have gives
        // UINT32_MAX.
        auto port = [&] (const char* symbol) {
            LilvNode* node = lilv_new_string (world, symbol);
            const auto* p = lilv_plugin_get_port_by_symbol (plugin, node);
            lilv_node_free (node);
            return p != nullptr ? lilv_port_get_index (plugin, p) : UINT32_MAX;
        };

        for (int ch = 0; ch < 2; ++ch)
        {
            // The plug-in keeps the raw data pointers connected below. Tests may therefore
            // overwrite these vectors or assign the same length again, but must not grow them, as
            // that could move the storage.
            inputs[(size_t) ch].assign (blockSize, 0.0f);
            outputs[(size_t) ch].assign (blockSize, 0.0f);
            // Channels count from 0 here and from 1 in the port symbols: channel 0 is audio_in_1
            // and audio_out_1.
            lilv_instance_connect_port (instance.get(), port (("audio_in_" + std::to_string (ch + 1)).c_str()),
                                        inputs[(size_t) ch].data());
            lilv_instance_connect_port (instance.get(), port (("audio_out_" + std::to_string (ch + 1)).c_str()),
                                        outputs[(size_t) ch].data());
        }

        lilv_instance_connect_port (instance.get(), port ("in"), controlIn.data());
        lilv_instance_connect_port (instance.get(), port ("out"), controlOut.data());
        lilv_instance_connect_port (instance.get(), port ("latency"), &latency);
        lilv_instance_connect_port (instance.get(), port ("freeWheeling"), &freeWheeling);
        lilv_instance_connect_port (instance.get(), port ("enabled"), &enabled);

        // Activation comes after the ports are connected. The control input is then made a valid
        // empty sequence, as the all-zero buffer it starts as is not an atom the plug-in could
        // parse.
        lilv_instance_activate (instance.get());
        clearControlIn();
    }

    ~HostedPlugin()
    {
        // The destructor body runs before the members are destroyed, so deactivation precedes the
        // freeing of the instance. A refused instance was never activated and is skipped.
        if (instance != nullptr)
            lilv_instance_deactivate (instance.get());
    }

    bool valid() const { return instance != nullptr; }
    LilvInstance* get() const { return instance.get(); }

    /** The host's bypass: the port designated lv2:enabled. */
    void setEnabled (bool shouldBeEnabled) { enabled = shouldBeEnabled ? 1.0f : 0.0f; }

    /** Queues a patch:Set of one of the plug-in's parameters for the next run. */
    void setParameter (const std::string& propertyUri, float value)
    {
        // The property is named by the mapped number of its URI, not by text. Each call rewrites
        // the whole control input, so a second call before run() discards the first.
        queueMessage (LV2_PATCH__Set, [&] (LV2_Atom_Forge& forge) {
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
            lv2_atom_forge_urid (&forge, urids.map (propertyUri.c_str()));
            lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
            lv2_atom_forge_float (&forge, value);
        });
    }

    /** Queues a patch:Get, a host's request for the current values. */
    void requestValues()
    {
        // The body stays empty: a Get that names no property asks for all of them.
        queueMessage (LV2_PATCH__Get, [] (LV2_Atom_Forge&) {});
    }

    /** Runs one block; `outputCapacity` is the space the host offers on the control output. */
    void run (uint32_t outputCapacity = uint32_t (sizeof (controlOut)))
    {
        auto* out = reinterpret_cast<LV2_Atom*> (controlOut.data());
        // On entry, the header of an atom output port tells the plug-in how much room follows it,
        // as a Chunk of that size. The plug-in replaces the header with its own sequence, so it
        // must be set again before each run. With 64 bytes offered, the size is 64 - 8 = 56; by
        // default it is 8192 - 8 = 8184.
        out->type = urids.map (LV2_ATOM__Chunk);
        out->size = outputCapacity - uint32_t (sizeof (LV2_Atom));

        lilv_instance_run (instance.get(), blockSize);
        // Emptying the input after the run delivers a queued message exactly once; otherwise every
        // later block would repeat it.
        clearControlIn();
    }

    /** The values that the last run reported on the control output, by property URI. */
    std::map<std::string, float> reportedValues() const
    {
        std::map<std::string, float> values;
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (controlOut.data());
        // If the plug-in wrote no sequence, the type is still the Chunk set by run(), and the
        // result is empty.
        if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
            return values;

        for (auto* event = lv2_atom_sequence_begin (&sequence->body);
             ! lv2_atom_sequence_is_end (&sequence->body, sequence->atom.size, event);
             event = lv2_atom_sequence_next (event))
        {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            // The object type is read only once the event is known to be an object; the order of
            // the two tests matters, since other atoms have no such field.
            if (event->body.type != urids.map (LV2_ATOM__Object) || object->body.otype != urids.map (LV2_PATCH__Set))
                continue;

            // lv2_atom_object_get fills in only the keys it finds, so these must start as null for
            // a missing key to be noticed below. The closing 0 ends its argument list.
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, urids.map (LV2_PATCH__value),
                                 &value, 0);
            // Both types are checked before the casts. If a property occurs twice in one block,
            // the later value wins.
            if (property != nullptr && value != nullptr && property->type == urids.map (LV2_ATOM__URID)
                && value->type == urids.map (LV2_ATOM__Float))
                values[urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body)] =
                    reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
        return values;
    }

    std::array<std::vector<float>, 2> inputs, outputs;
    // A plug-in does not report a negative latency, so the starting value shows whether the port
    // has been written at all.
    float latency = -1.0f;

private:
    /** Replaces the control input with one patch message of the given type. */
    template <typename WriteBody>
    void queueMessage (const char* messageType, WriteBody&& writeBody)
    {
        // The forge writes straight into the control input, with the sequence as the outer frame
        // and the object inside its only event. The frames are popped in reverse order of opening.
        // Time 0 places the message at the first sample of the block.
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.feature);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlIn.data()),
                                   controlIn.size() * sizeof (controlIn[0]));

        LV2_Atom_Forge_Frame sequenceFrame, objectFrame;
        lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
        lv2_atom_forge_frame_time (&forge, 0);
        lv2_atom_forge_object (&forge, &objectFrame, 0, urids.map (messageType));
        writeBody (forge);
        lv2_atom_forge_pop (&forge, &objectFrame);
        lv2_atom_forge_pop (&forge, &sequenceFrame);
    }

    // Copying from a variable of the matching width keeps the result right in either byte order.
    // Any other size, such as 3, takes the leading bytes of the 64-bit value, which gives the
    // refusal tests an integer of odd width.
    static void storeInteger (int64_t value, uint32_t size, unsigned char* into)
    {
        const auto i8 = int8_t (value);
        const auto i16 = int16_t (value);
        const auto i32 = int32_t (value);
        const void* from = size == 1 ? (const void*) &i8
            : size == 2              ? (const void*) &i16
            : size == 4              ? (const void*) &i32
                                     : (const void*) &value;
        // The cap of 8 is the size of both the source value and the destination array.
        std::memcpy (into, from, std::min<size_t> (size, 8));
    }

    void clearControlIn()
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (controlIn.data());
        sequence->atom.type = urids.map (LV2_ATOM__Sequence);
        // An atom's size leaves out its own 8-byte header, so an empty sequence has size 8: just
        // the unit and pad fields. Unit 0 means that event times count audio frames.
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->body.unit = 0;
        sequence->body.pad = 0;
    }

    UridMap& urids;
    // Aligned for the widest form, so that the plug-in can read it through an int64_t pointer.
    alignas (8) std::array<unsigned char, 8> maxBlockValue {};
    int32_t minBlockValue = 0, nominalValue = 0;
    std::array<LV2_Options_Option, 4> blockOptions {};
    LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};
    std::array<const LV2_Feature*, 4> features {};
    // Declared after the options and features it was created with, so it is destroyed before them.
    std::unique_ptr<LilvInstance, LilvInstanceDeleter> instance;
    // 1024 words make 8192 bytes each way. The 64-bit elements provide the 8-byte alignment that
    // atoms need.
    std::array<uint64_t, 1024> controlIn {}, controlOut {};
    float freeWheeling = 0.0f, enabled = 1.0f;
};

// Each test gets a fresh world holding this one bundle, so plug-ins installed on the machine play
// no part. The plug-in pointer belongs to the world and is null if the URI is not found, which is
// why tests assert it before use.
class Lv2Bundle : public testing::Test
{
protected:
    void SetUp() override
    {
        world.reset (lilv_world_new());

        // The closing slash is required: a bundle URI names a directory, and relative references
        // inside the bundle resolve against it.
        std::string bundleUri = "file://" + std::string (SORNAVE_LV2_BUNDLE) + "/";
        LilvNode* bundle = lilv_new_uri (world.get(), bundleUri.c_str());
        lilv_world_load_bundle (world.get(), bundle);
        lilv_node_free (bundle);

        LilvNode* uri = lilv_new_uri (world.get(), SORNAVE_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri);
        lilv_node_free (uri);
    }

    std::unique_ptr<LilvWorld, LilvWorldDeleter> world;
    const LilvPlugin* plugin = nullptr;
    UridMap urids;
};

// Needs at least one sample; an empty vector would give 0/0. The sum is kept in double so that
// many small squares are not lost to rounding.
double rms (const std::vector<float>& samples)
{
    double sum = 0.0;
    for (auto s : samples)
        sum += double (s) * s;
    return std::sqrt (sum / double (samples.size()));
}

// Returns what the command prints to standard output, or an empty string if it cannot be started.
// Error output is included only if the command redirects it.
std::string runCommand (const std::string& command)
{
    std::string output;
    if (FILE* pipe = popen (command.c_str(), "r"))
    {
        std::array<char, 4096> chunk {};
        while (fgets (chunk.data(), int (chunk.size()), pipe) != nullptr)
            output += chunk.data();
        pclose (pipe);
    }
    return output;
}
} // namespace

TEST_F (Lv2Bundle, Lv2InfoDescribesThePluginAndItsPorts)
{
    // LV2_PATH lists directories that contain bundles, not bundles, so the last path component is
    // cut off: /a/b/X.lv2 becomes /a/b. This relies on the bundle path having no closing slash.
    const auto bundleParent = std::string (SORNAVE_LV2_BUNDLE).substr (0, std::string (SORNAVE_LV2_BUNDLE).rfind ('/'));
    const auto info = runCommand ("LV2_PATH='" + bundleParent + "' lv2info '" SORNAVE_LV2_URI "' 2>&1");

    for (const char* expected : { "Name:              SORNAVE", "Author:            TOLBARD AUDIO",
                                  "Symbol:      audio_in_1", "Symbol:      audio_in_2", "Symbol:      audio_out_1",
                                  "Symbol:      audio_out_2", "Has latency:       yes" })
        EXPECT_NE (info.find (expected), std::string::npos) << expected << "\n" << info;
}

TEST_F (Lv2Bundle, LilvFindsTheDeclaredPlugin)
{
    ASSERT_NE (plugin, nullptr) << "no plug-in with URI " << SORNAVE_LV2_URI;
    LilvNode* name = lilv_plugin_get_name (plugin);
    EXPECT_STREQ (lilv_node_as_string (name), "SORNAVE");
    lilv_node_free (name);
    // Nine ports are two audio inputs, two audio outputs, the control input and output, latency,
    // freeWheeling and enabled, the same ones that HostedPlugin connects.
    EXPECT_EQ (lilv_plugin_get_num_ports (plugin), 9u);
}

TEST_F (Lv2Bundle, ProcessesAudioWithTheLookaheadAsItsLatency)
{
    ASSERT_NE (plugin, nullptr);
    HostedPlugin host (world.get(), plugin, urids);
    ASSERT_TRUE (host.valid());

    // A single impulse at sample 0 makes the delay visible: samples 0 to 239 must be exactly
    // silent and sample 240 must carry it. At 48 kHz, 240 samples are 5 ms. The level check is
    // loose because the plug-in may change the gain.
    host.inputs[0][0] = host.inputs[1][0] = 0.5f;
    host.run();
    EXPECT_EQ (host.latency, 240.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < 240; ++i)
            ASSERT_EQ (host.outputs[(size_t) ch][(size_t) i], 0.0f) << "channel " << ch << " sample " << i;
        EXPECT_GT (std::abs (host.outputs[(size_t) ch][240]), 0.1f) << "channel " << ch;
    }
}

TEST_F (Lv2Bundle, PushSetThroughPatchSetChangesTheOutputLevel)
{
    ASSERT_NE (plugin, nullptr);

    auto renderWithPush = [&] (float pushDb) {
        HostedPlugin host (world.get(), plugin, urids);
        // An ASSERT cannot be used here, as it returns without a value and this lambda returns a
        // double.
        EXPECT_TRUE (host.valid());
        host.setParameter (SORNAVE_LV2_URI ":push", pushDb);
        double lastRms = 0.0;
        // 200 blocks of 512 samples are about 2.1 seconds. Only the last block is measured, so the
        // start-up silence and any settling of the gain stay out of the result.
        for (int block = 0; block < 200; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                // Time comes from the running sample count, so the sine continues without a jump
                // between blocks. Both renders also measure the same stretch of it, so its
                // incomplete periods cancel in the ratio.
                const auto t = double (block * blockSize + i) / sampleRate;
                host.inputs[0][(size_t) i] = host.inputs[1][(size_t) i] =
                    float (0.03 * std::sin (2.0 * M_PI * 220.0 * t));
            }
            host.run();
            for (auto& channel : host.outputs)
                for (auto s : channel)
                    EXPECT_TRUE (std::isfinite (s));
            lastRms = rms (host.outputs[0]);
        }
        return lastRms;
    };

    const auto loud = renderWithPush (6.0f);
    const auto quiet = renderWithPush (-6.0f);
    ASSERT_GT (quiet, 0.0);
    // From -6 to 6 dB of push is 12 dB, a level ratio of about 3.98. The tolerance accepts ratios
    // from about 3.76 to 4.22.
    EXPECT_NEAR (20.0 * std::log10 (loud / quiet), 12.0, 0.5);
}

// The host's bypass (lv2:enabled off) passes the audio through the same lookahead, so the
// reported latency still holds and the host's compensation keeps the track in time.
TEST_F (Lv2Bundle, BypassKeepsTheAudioInTime)
{
    ASSERT_NE (plugin, nullptr);
    HostedPlugin host (world.get(), plugin, urids);
    ASSERT_TRUE (host.valid());
    host.setEnabled (false);

    // The second round shows that the delay holds across blocks and that nothing is left over from
    // the first. Each impulse leaves at sample 240 of its own block, as 240 is less than 512.
    for (int round = 0; round < 2; ++round)
    {
        host.inputs[0].assign (blockSize, 0.0f);
        host.inputs[1].assign (blockSize, 0.0f);
        // Different values and signs per channel would reveal swapped or mixed channels. The exact
        // comparison below also demands unity gain.
        host.inputs[0][0] = 0.5f;
        host.inputs[1][0] = -0.25f;
        host.run();
        EXPECT_EQ (host.latency, 240.0f);

        for (int i = 0; i < blockSize; ++i)
        {
            ASSERT_EQ (host.outputs[0][(size_t) i], i == 240 ? 0.5f : 0.0f) << "round " << round << " sample " << i;
            ASSERT_EQ (host.outputs[1][(size_t) i], i == 240 ? -0.25f : 0.0f) << "round " << round << " sample " << i;
        }
    }
}

// Hosts state the maximum block length in different integer forms; one passes a
// 64-bit size_t labelled atom:Int. Every form that holds the value must work.
class Lv2BlockLengthForms : public Lv2Bundle, public testing::WithParamInterface<BlockLengthForm>
{};

TEST_P (Lv2BlockLengthForms, InstantiatesAndProcessesAudio)
{
    ASSERT_NE (plugin, nullptr);
    HostedPlugin host (world.get(), plugin, urids, GetParam());
    ASSERT_TRUE (host.valid());

    host.inputs[0][0] = host.inputs[1][0] = 0.5f;
    host.run();
    EXPECT_EQ (host.latency, 240.0f);
    EXPECT_EQ (host.outputs[0][239], 0.0f);
    EXPECT_GT (std::abs (host.outputs[0][240]), 0.1f);
    EXPECT_GT (std::abs (host.outputs[1][240]), 0.1f);
}

// In several cases type and size disagree, so the plug-in has to go by the size to read the right
// number. In the last case the maximum is 8192 while the blocks that run() sends remain 512 long,
// which a host is allowed to do.
INSTANTIATE_TEST_SUITE_P (EveryIntegerForm, Lv2BlockLengthForms,
                          testing::Values (BlockLengthForm { LV2_ATOM__Int, 4, blockSize },
                                           BlockLengthForm { LV2_ATOM__Int, 8, blockSize }, // size_t as atom:Int
                                           BlockLengthForm { LV2_ATOM__Long, 8, blockSize },
                                           BlockLengthForm { LV2_ATOM__Long, 4, blockSize },
                                           BlockLengthForm { LV2_ATOM__Int, 2, blockSize },
                                           BlockLengthForm { LV2_ATOM__Long, 8, 8192 }));

// A maximum that cannot size a block, or an integer of a size LV2 has no type
// for, is refused quietly: no instance, no crash.
class Lv2UnusableBlockLengths : public Lv2Bundle, public testing::WithParamInterface<BlockLengthForm>
{};

TEST_P (Lv2UnusableBlockLengths, AreRefusedWithoutAnInstance)
{
    ASSERT_NE (plugin, nullptr);
    HostedPlugin host (world.get(), plugin, urids, GetParam());
    EXPECT_FALSE (host.valid());
}

// Both 2^40 and 2^32 have 32 zero low bits, so cutting them to 32 bits would give 0 and hide their
// real size. The 3-byte case holds a usable 512 and is refused for its width alone.
INSTANTIATE_TEST_SUITE_P (Refused, Lv2UnusableBlockLengths,
                          testing::Values (BlockLengthForm { LV2_ATOM__Long, 8, 0 },
                                           BlockLengthForm { LV2_ATOM__Int, 4, -512 },
                                           BlockLengthForm { LV2_ATOM__Long, 8, int64_t (1) << 40 },
                                           BlockLengthForm { LV2_ATOM__Int, 8, int64_t (1) << 32 },
                                           BlockLengthForm { LV2_ATOM__Int, 3, blockSize }));

TEST_F (Lv2Bundle, FilesItselfAsACompressorWithoutPresets)
{
    ASSERT_NE (plugin, nullptr);
    LilvNode* rdfType = lilv_new_uri (world.get(), "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    LilvNode* compressor = lilv_new_uri (world.get(), LV2_CORE__CompressorPlugin);
    LilvNodes* types = lilv_plugin_get_value (plugin, rdfType);
    EXPECT_TRUE (lilv_nodes_contains (types, compressor));
    lilv_nodes_free (types);
    lilv_node_free (compressor);
    lilv_node_free (rdfType);

    LilvNode* presetClass = lilv_new_uri (world.get(), LV2_PRESETS__Preset);
    // Finds resources that declare they apply to this plug-in, so presets listed in the bundle
    // would show up here.
    LilvNodes* presets = lilv_plugin_get_related (plugin, presetClass);
    EXPECT_EQ (lilv_nodes_size (presets), 0u);
    lilv_nodes_free (presets);
    lilv_node_free (presetClass);
}

// Hosts that read a parameter's default and range as floats must find them.
TEST_F (Lv2Bundle, DeclaresParameterDefaultsAndRangesAsDecimals)
{
    ASSERT_NE (plugin, nullptr);
    lilv_plugin_get_num_ports (plugin); // lilv reads the plug-in's own description on first use

    struct Declared
    {
        const char* id;
        float defaultValue, minimum, maximum;
    };

    for (const auto& expected :
         { Declared { "push", 4.0f, -6.0f, 12.0f }, Declared { "bigBracketWidth", 4.0f, 2.0f, 30.0f } })
    {
        SCOPED_TRACE (expected.id);
        // A parameter's URI is the plug-in's URI, a colon and the parameter's ID, the same form
        // that setParameter() is given.
        LilvNode* property = lilv_new_uri (world.get(), (std::string (SORNAVE_LV2_URI) + ":" + expected.id).c_str());
        auto read = [&] (const char* predicateUri) -> std::optional<float> {
            LilvNode* predicate = lilv_new_uri (world.get(), predicateUri);
            LilvNode* value = lilv_world_get (world.get(), property, predicate, nullptr);
            std::optional<float> result;
            // A number written as an integer, such as 4, is not a float node and leaves the result
            // empty, as does a missing value. An empty result never equals the expected float, so
            // both fail the test.
            if (value != nullptr && lilv_node_is_float (value))
                result = lilv_node_as_float (value);
            lilv_node_free (value);
            lilv_node_free (predicate);
            return result;
        };

        EXPECT_EQ (read (LV2_CORE__default), expected.defaultValue);
        EXPECT_EQ (read (LV2_CORE__minimum), expected.minimum);
        EXPECT_EQ (read (LV2_CORE__maximum), expected.maximum);
        lilv_node_free (property);
    }
}

// A host learns the values of the parameters from the plug-in itself: at the
// first block, and whenever it asks with a patch:Get.
TEST_F (Lv2Bundle, ReportsParameterValuesAtStartAndWhenAsked)
{
    ASSERT_NE (plugin, nullptr);
    HostedPlugin host (world.get(), plugin, urids);
    ASSERT_TRUE (host.valid());

    const auto push = std::string (SORNAVE_LV2_URI) + ":push";
    const auto width = std::string (SORNAVE_LV2_URI) + ":bigBracketWidth";

    host.run();
    // The maps are compared whole, so an unexpected extra property fails as well. The first report
    // carries the declared defaults, 4 and 4.
    EXPECT_EQ (host.reportedValues(), (std::map<std::string, float> { { push, 4.0f }, { width, 4.0f } }));

    host.setParameter (push, 6.5f);
    host.run();
    EXPECT_TRUE (host.reportedValues().empty()) << "a value the host set itself is not echoed";

    host.requestValues();
    host.run();
    EXPECT_EQ (host.reportedValues(), (std::map<std::string, float> { { push, 6.5f }, { width, 4.0f } }));
}

TEST_F (Lv2Bundle, AReportThatDoesNotFitWaitsForTheNextBlock)
{
    ASSERT_NE (plugin, nullptr);
    HostedPlugin host (world.get(), plugin, urids);
    ASSERT_TRUE (host.valid());

    // An empty sequence takes 16 bytes. A patch:Set event takes at least 72: 16 for the event
    // header, 8 for the object body and 24 each for property and value. Not even one fits in 64.
    // The next run makes no new request, so its two values must be the report that was held back.
    host.run (64); // room for the empty sequence, not for two patch:Set events
    EXPECT_TRUE (host.reportedValues().empty());
    host.run();
    EXPECT_EQ (host.reportedValues().size(), 2u);
}

TEST_F (Lv2Bundle, ARestoredStateIsReportedToTheHost)
{
    ASSERT_NE (plugin, nullptr);
    const auto push = std::string (SORNAVE_LV2_URI) + ":push";
    const auto width = std::string (SORNAVE_LV2_URI) + ":bigBracketWidth";

    HostedPlugin saved (world.get(), plugin, urids);
    ASSERT_TRUE (saved.valid());
    saved.setParameter (push, -3.0f); // one queued event per block
    saved.run();
    saved.setParameter (width, 12.0f);
    saved.run();
    // No callback for port values is passed, so the state holds only what the plug-in saves
    // itself. It stores mapped numbers, which is why both instances must share one UridMap.
    LilvState* state =
        lilv_state_new_from_instance (plugin, saved.get(), &urids.feature, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    ASSERT_NE (state, nullptr);

    HostedPlugin restored (world.get(), plugin, urids);
    ASSERT_TRUE (restored.valid());
    // This run uses up the report that every new instance sends at its first block, so the values
    // read after the restore can only come from the restore. Had nothing been reported, the
    // lookups below would yield 0 and fail.
    restored.run();
    lilv_state_restore (state, restored.get(), nullptr, nullptr, 0, nullptr);
    restored.run();
    EXPECT_EQ (restored.reportedValues()[push], -3.0f);
    EXPECT_EQ (restored.reportedValues()[width], 12.0f);
    lilv_state_free (state);
}
