/*
 * Hosts an LV2 effect through lilv with as little around it as the plug-in needs to run. The
 * constructor does all the wiring: it passes the features and options, instantiates the plug-in,
 * sorts its ports by type, connects them to member buffers and activates it. After that a caller
 * checks isValid(), then repeats setInput(), run() and getOutput() for each block. The plug-in
 * keeps the addresses it was given, so those buffers must not be resized, nor the object moved,
 * while the instance lives.
 */
#include "LilvHost.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <algorithm>
#include <cmath>

namespace sornave::benchmarks
{
LV2_URID UridMap::map (const char* uri)
{
    // IDs are the index plus one because LV2 reserves 0 for "no URID": the first URI seen gets 1,
    // the second 2. Entries are never removed, so an ID stays valid as long as the map.
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return LV2_URID (i + 1);

    uris.emplace_back (uri);
    return LV2_URID (uris.size());
}

namespace
{
// Frees the lilv node at the end of the scope, so the port classes below need no cleanup of their
// own.
struct Node
{
    Node (LilvWorld* world, const char* uri)
        : node (lilv_new_uri (world, uri))
    {}
    ~Node() { lilv_node_free (node); }
    LilvNode* node;
};
} // namespace

HostedStereoEffect::HostedStereoEffect (LilvWorld* world, const LilvPlugin* plugin, UridMap& urids_, double sampleRate,
                                        int maxBlockLength)
    : urids (urids_),
      maxBlock (maxBlockLength),
      nominalBlock (maxBlockLength),
      rate ((float) sampleRate)
{
    LilvNode* pluginName = lilv_plugin_get_name (plugin);
    name = lilv_node_as_string (pluginName);
    lilv_node_free (pluginName);

    const auto intType = urids.map (LV2_ATOM__Int);
    const auto floatType = urids.map (LV2_ATOM__Float);
    // Each option carries a pointer to a member, not a copy of its value. The all-zero entry ends
    // the list.
    options = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType,
          &maxBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType,
          &minBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (std::int32_t), intType,
          &nominalBlock },
        { LV2_OPTIONS_INSTANCE, 0, urids.map ("http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float),
          floatType, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    featureStorage = { { LV2_URID__map, &urids.feature },
                       { LV2_OPTIONS__options, options.data() },
                       { LV2_BUF_SIZE__boundedBlockLength, nullptr } };
    // Pointers are taken only once featureStorage has its final size, since growing it would move
    // the elements. The feature list ends with a null pointer.
    for (auto& feature : featureStorage)
        features.push_back (&feature);
    features.push_back (nullptr);

    instance = lilv_plugin_instantiate (plugin, sampleRate, features.data());
    // Leaving here keeps the port lists empty and the instance null, which isValid() reports as
    // false.
    if (instance == nullptr)
        return;

    const Node audioClass (world, LV2_CORE__AudioPort), controlClass (world, LV2_CORE__ControlPort),
        atomClass (world, LV2_ATOM__AtomPort), inputClass (world, LV2_CORE__InputPort);

    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> minimums (numPorts), maximums (numPorts), defaults (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());

    // Both vectors get their final size before the loop hands out addresses of their elements.
    controls.assign (numPorts, 0.0f);
    atoms.resize (numPorts);

    for (std::uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass.node);

        if (lilv_port_is_a (plugin, port, audioClass.node))
        {
            (isInput ? audioIns : audioOuts).push_back (i);
        }
        else if (lilv_port_is_a (plugin, port, controlClass.node))
        {
            // lilv reports NaN for a port that declares no default, and 0 stands in for it.
            controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
        else if (lilv_port_is_a (plugin, port, atomClass.node))
        {
            atoms[i].isInput = isInput;
            lilv_instance_connect_port (instance, i, atoms[i].words.data());
        }
    }

    // Only the first two audio ports of each direction get a buffer. An effect with another count
    // is turned down by isValid().
    for (size_t ch = 0; ch < 2; ++ch)
    {
        inputs[ch].assign ((size_t) maxBlockLength, 0.0f);
        outputs[ch].assign ((size_t) maxBlockLength, 0.0f);
        if (ch < audioIns.size())
            lilv_instance_connect_port (instance, audioIns[ch], inputs[ch].data());
        if (ch < audioOuts.size())
            lilv_instance_connect_port (instance, audioOuts[ch], outputs[ch].data());
    }

    prepareAtomBuffers();
    lilv_instance_activate (instance);
}

HostedStereoEffect::~HostedStereoEffect()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
}

void HostedStereoEffect::setInput (const float* left, const float* right, int numFrames)
{
    std::copy_n (left, numFrames, inputs[0].data());
    std::copy_n (right, numFrames, inputs[1].data());
    // A run may have written to the atom buffers, so their headers are set again before each
    // block.
    prepareAtomBuffers();
}

void HostedStereoEffect::prepareAtomBuffers()
{
    for (auto& buffer : atoms)
    {
        if (buffer.isInput)
        {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffer.words.data());
            sequence->atom.type = urids.map (LV2_ATOM__Sequence);
            // An atom's size leaves out its own header, so an empty sequence still counts the 8
            // bytes of its unit and pad fields.
            sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
            sequence->body.unit = 0;
            sequence->body.pad = 0;
        }
        else
        {
            auto* chunk = reinterpret_cast<LV2_Atom*> (buffer.words.data());
            chunk->type = urids.map (LV2_ATOM__Chunk);
            // An output port is told its capacity through the size of a chunk: 1024 words of 8
            // bytes less the 8-byte header is 8184 bytes.
            chunk->size = std::uint32_t (buffer.words.size() * sizeof (std::uint64_t) - sizeof (LV2_Atom));
        }
    }
}

// Needs a live instance and at most the maxBlockLength frames given to the constructor.
void HostedStereoEffect::run (int numFrames) { lilv_instance_run (instance, (std::uint32_t) numFrames); }
} // namespace sornave::benchmarks
