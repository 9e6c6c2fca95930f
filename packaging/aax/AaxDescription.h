#pragma once

#include "aax/AaxStemFormats.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sornave::aax
{
/** What an AAX host learns about one processing component: one per pair of
    main input and output stem formats that the processor accepts. */
struct ComponentDescription
{
    std::uint32_t manufacturerId = 0;
    std::uint32_t productId = 0;
    StemFormat inputStemFormat = StemFormat::none;
    StemFormat outputStemFormat = StemFormat::none;
    std::uint32_t nativePlugInId = 0;
    std::optional<std::uint32_t> audioSuitePlugInId; // none when AudioSuite is disabled
    bool canBypass = false;
    bool supportsMultiMono = false;
    bool observesTransportState = false;
    bool hasMidiInputNode = false;
    bool hasMidiOutputNode = false;
    bool supportsSideChainInput = false;
    int numMeters = 0;
};

/** A control the AAX host shows: its identifier and its name. */
struct HostParameter
{
    std::string identifier;
    std::string name;
};

struct EffectDescription
{
    std::vector<std::string> names;
    std::uint32_t category = 0;
    std::string pageTableFile; // empty: no page table is named
    std::string pageTableDirectory;
    std::vector<ComponentDescription> components;
    std::vector<HostParameter> parameters; // the processor's, then the master bypass
};

/** Everything the module hands to the AAX host when asked for its effects. */
struct CollectionDescription
{
    std::string effectIdentifier;
    std::string manufacturerName;
    std::vector<std::string> packageNames;
    std::uint32_t packageVersion = 0;
    EffectDescription effect;
};

/** AAX category bits. */
namespace category
{
constexpr std::uint32_t dynamics = 0x00000002;
}

/** The identifier AAX hosts know the master bypass by. */
inline constexpr const char* masterBypassId = "MasterBypassID";

using ProcessorFactory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

/** Whether the host can run a stem format. Hosts that say nothing get the
    formats up to 7.1 DTS (index 12), as JUCE's AAX layer assumes. */
using HostStemFormatSupport = std::function<bool (StemFormat)>;
bool assumedHostSupport (StemFormat format);

/** A new plug-in processor, made the way the AAX wrapper makes its instances
    (through createPluginFilter, with the AAX wrapper type). */
std::unique_ptr<juce::AudioProcessor> createTemporaryProcessor();

/** Builds the description from a temporary processor (createTemporaryProcessor)
    and deletes that processor again before returning. */
CollectionDescription describeCollection (const HostStemFormatSupport& hostSupports = assumedHostSupport);

/** The same, with the temporary processor made by `makeProcessor`. */
CollectionDescription describeCollection (const ProcessorFactory& makeProcessor,
                                          const HostStemFormatSupport& hostSupports = assumedHostSupport);

/** The effect's part, from a processor that the caller keeps. */
EffectDescription describeEffect (juce::AudioProcessor& processor, const HostStemFormatSupport& hostSupports);

/** The full buses layout for a pair of main input and output sets, found the
    way JUCE's AAX layer does (from the default layout, through each main bus),
    with every other bus disabled; nothing if the processor refuses it. */
std::optional<juce::AudioProcessor::BusesLayout> fullLayoutForMainBuses (const juce::AudioProcessor& processor,
                                                                         const juce::AudioChannelSet& mainInput,
                                                                         const juce::AudioChannelSet& mainOutput);
} // namespace sornave::aax
