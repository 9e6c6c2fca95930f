#pragma once

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sornave::benchmarks
{
/** The urid:map feature: URIs numbered in the order they are first seen. */
class UridMap
{
public:
    LV2_URID map (const char* uri);

    LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle h, const char* uri) {
                              return static_cast<UridMap*> (h)->map (uri);
                          } };

private:
    std::vector<std::string> uris;
};

/** One instance of any stereo LV2 effect, as a plain host runs it: every audio port on a
    buffer of ours, control inputs at their defaults, atom inputs empty, the block-length
    options a JUCE plug-in asks for. Only run() touches the plug-in's code. */
class HostedStereoEffect
{
public:
    HostedStereoEffect (LilvWorld* world, const LilvPlugin* plugin, UridMap& urids, double sampleRate,
                        int maxBlockLength);
    ~HostedStereoEffect();

    bool isValid() const noexcept { return instance != nullptr && audioIns.size() == 2 && audioOuts.size() == 2; }
    std::string getName() const { return name; }

    /** Copies a stereo block into the input buffers and empties the event ports, ready
        for the next run (which is then the only work left to time). */
    void setInput (const float* left, const float* right, int numFrames);

    void run (int numFrames);

    const float* getOutput (int channel) const { return outputs[(size_t) channel].data(); }

private:
    struct AtomBuffer
    {
        std::vector<std::uint64_t> words = std::vector<std::uint64_t> (1024);
        bool isInput = true;
    };

    void prepareAtomBuffers();

    UridMap& urids;
    std::string name;
    LilvInstance* instance = nullptr;

    std::int32_t maxBlock = 0, minBlock = 1, nominalBlock = 0;
    float rate = 0.0f;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStorage;
    std::vector<const LV2_Feature*> features;

    std::vector<std::uint32_t> audioIns, audioOuts;
    std::array<std::vector<float>, 2> inputs, outputs;
    std::vector<float> controls;
    std::vector<AtomBuffer> atoms;
};
} // namespace sornave::benchmarks
