/*
 * Builds the description of the plug-in that an AAX host gets by questioning a live processor
 * object. A processor is created under the AAX wrapper type, asked for its names, parameters,
 * meters and supported layouts, and destroyed before the collection is returned. Pairs of main
 * input and output stem formats are first put to the host's support test, then to the processor,
 * and a pair that passes both becomes a component. Identity values such as manufacturer, product
 * and category come from the JucePlugin macros instead.
 */
#include "aax/AaxDescription.h"

namespace sornave::aax
{
namespace
{
#if defined(JucePlugin_AAXDisableAudioSuite) && JucePlugin_AAXDisableAudioSuite
constexpr bool audioSuiteEnabled = false;
#else
constexpr bool audioSuiteEnabled = true;
#endif

// JUCE keeps the group of a parameter category in its upper 16 bits, and group 2 holds the meters.
// An output meter, 0x20001, is masked to 0x20000 and shifted to 2, while a generic parameter gives
// 0.
bool isMeter (const juce::AudioProcessorParameter& parameter)
{
    return ((static_cast<std::uint32_t> (parameter.getCategory()) & 0xFFFF0000u) >> 16) == 2;
}

int countMeters (const juce::AudioProcessor& processor)
{
    int count = 0;
    for (auto* parameter : processor.getParameters())
        if (isMeter (*parameter))
            ++count;
    return count;
}

// Uses the default layout of a bus even where that bus is currently disabled, so the search in
// fullLayoutForMainBuses does not depend on the processor's present state.
juce::AudioProcessor::BusesLayout defaultLayoutWithAllBusesEnabled (const juce::AudioProcessor& processor)
{
    juce::AudioProcessor::BusesLayout layout;
    for (const bool isInput : { true, false })
        for (int i = 0; i < processor.getBusCount (isInput); ++i)
            if (auto* bus = processor.getBus (isInput, i))
                (isInput ? layout.inputBuses : layout.outputBuses).add (bus->getDefaultLayout());
    return layout;
}

ComponentDescription describeComponent (const juce::AudioProcessor& processor,
                                        const juce::AudioProcessor::BusesLayout& layout, int numMeters)
{
    const auto mainIn = layout.getMainInputChannelSet();
    const auto mainOut = layout.getMainOutputChannelSet();

    ComponentDescription component;
    component.manufacturerId = static_cast<std::uint32_t> (JucePlugin_AAXManufacturerCode);
    component.productId = static_cast<std::uint32_t> (JucePlugin_AAXProductId);
    component.inputStemFormat = stemFormatForChannelSet (mainIn).value_or (StemFormat::none);
    component.outputStemFormat = stemFormatForChannelSet (mainOut).value_or (StemFormat::none);

    // This replaces only the reported formats. The type IDs below are still derived from the main
    // channel sets of the layout.
    if (processor.isMidiEffect())
        component.inputStemFormat = component.outputStemFormat = StemFormat::mono;

    // The type IDs come from the processor, which derives them from the main
    // formats unless it chooses its own.
    component.nativePlugInId =
        static_cast<std::uint32_t> (processor.getAAXPluginIDForMainBusConfig (mainIn, mainOut, false));
    if (audioSuiteEnabled)
        component.audioSuitePlugInId =
            static_cast<std::uint32_t> (processor.getAAXPluginIDForMainBusConfig (mainIn, mainOut, true));

    component.canBypass = ! JucePlugin_AAXDisableBypass;
    component.supportsMultiMono = ! JucePlugin_AAXDisableMultiMono;
    component.observesTransportState = true;

    component.hasMidiInputNode = processor.acceptsMidi() || processor.isMidiEffect();
    component.hasMidiOutputNode = processor.producesMidi() || processor.isMidiEffect();
    component.supportsSideChainInput = layout.getChannelSet (true, 1) == juce::AudioChannelSet::mono();
    component.numMeters = numMeters;
    return component;
}

// Meters are left out because they are reported as a count per component. The processor's own
// bypass is held back from the loop and added last under masterBypassId, so it appears once, and a
// processor without one still gets an entry.
std::vector<HostParameter> describeParameters (juce::AudioProcessor& processor)
{
    std::vector<HostParameter> result;
    auto* ownBypass = processor.getBypassParameter();

    for (auto* parameter : processor.getParameters())
    {
        if (isMeter (*parameter) || parameter == ownBypass)
            continue;

        // Without a string ID the parameter's index serves as identifier, so inserting or
        // reordering such parameters changes what the host knows them by.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter);
        const auto identifier =
            withId != nullptr ? withId->getParameterID() : juce::String (parameter->getParameterIndex());
        result.push_back ({ identifier.toStdString(), parameter->getName (31).toStdString() });
    }

    result.push_back ({ masterBypassId,
                        ownBypass != nullptr ? ownBypass->getName (31).toStdString() : std::string ("Master Bypass") });
    return result;
}

/** Sets the wrapper type that the next processor is constructed with, as the
    AAX wrapper does, and clears it again. */
class ScopedAaxWrapperType
{
public:
    ScopedAaxWrapperType() { juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_AAX); }
    ~ScopedAaxWrapperType()
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }
};
} // namespace

bool assumedHostSupport (StemFormat format) { return stemFormatIndex (format) <= 12; }

std::optional<juce::AudioProcessor::BusesLayout> fullLayoutForMainBuses (const juce::AudioProcessor& processor,
                                                                         const juce::AudioChannelSet& mainInput,
                                                                         const juce::AudioChannelSet& mainOutput)
{
    // The layout is passed by pointer through both bus checks, so the second starts from what the
    // first left behind. If a processor needs equal input and output, asking for mono in and
    // stereo out may set both to mono, then both to stereo. The input is then no longer mono and
    // the pair is refused.
    auto layout = defaultLayoutWithAllBusesEnabled (processor);

    // Each main bus may pull the other buses along to a layout it can work with.
    if (auto* bus = processor.getBus (true, 0))
        if (! bus->isLayoutSupported (mainInput, &layout))
            return std::nullopt;

    if (auto* bus = processor.getBus (false, 0))
        if (! bus->isLayoutSupported (mainOutput, &layout))
            return std::nullopt;

    // The output's choice must not have moved the input away again.
    if (processor.getBusCount (true) > 0 && layout.getMainInputChannelSet() != mainInput)
        return std::nullopt;

    // Index 0 is the main bus and keeps the format just negotiated.
    for (int i = 1; i < layout.inputBuses.size(); ++i)
        layout.inputBuses.getReference (i) = juce::AudioChannelSet::disabled();
    for (int i = 1; i < layout.outputBuses.size(); ++i)
        layout.outputBuses.getReference (i) = juce::AudioChannelSet::disabled();

    // The bus checks ran with the other buses still in place, so the processor must also accept
    // the layout after they are disabled.
    if (! processor.checkBusesLayoutSupported (layout))
        return std::nullopt;

    return layout;
}

EffectDescription describeEffect (juce::AudioProcessor& processor, const HostStemFormatSupport& hostSupports)
{
    EffectDescription effect;

    // The main name goes in front before duplicates are removed, so it stays first if it is also
    // among the alternates. The comparison is case-sensitive.
    auto names = processor.getAlternateDisplayNames();
    names.insert (0, JucePlugin_Name);
    names.removeDuplicates (false);
    for (auto& name : names)
        effect.names.push_back (name.toStdString());

    effect.category = static_cast<std::uint32_t> (JucePlugin_AAXCategory);
    effect.parameters = describeParameters (processor);

    const int numMeters = countMeters (processor);
    const bool hasInputs = processor.getBusCount (true) > 0;
    const bool hasOutputs = processor.getBusCount (false) > 0;
    // A side without buses needs one "none" entry, since an empty list would stop the nested loops
    // from producing any component. An instrument with outputs only is thus tried once per output
    // format, provided the host test accepts "none".
    const std::vector<StemFormat> noBus { StemFormat::none };

    for (auto inFormat : hasInputs ? candidateStemFormats() : noBus)
    {
        for (auto outFormat : hasOutputs ? candidateStemFormats() : noBus)
        {
            if (! hostSupports (inFormat) || ! hostSupports (outFormat))
                continue;

            if (auto layout = fullLayoutForMainBuses (processor, channelSetForStemFormat (inFormat),
                                                      channelSetForStemFormat (outFormat)))
                effect.components.push_back (describeComponent (processor, *layout, numMeters));
        }
    }

    return effect;
}

std::unique_ptr<juce::AudioProcessor> createTemporaryProcessor()
{
    // Must be a named local: it has to outlive the createPluginFilter call, because the processor
    // picks up its wrapper type during construction. The destructor then resets the type even if
    // that call throws.
    const ScopedAaxWrapperType wrapperType;
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

CollectionDescription describeCollection (const HostStemFormatSupport& hostSupports)
{
    return describeCollection (createTemporaryProcessor, hostSupports);
}

CollectionDescription describeCollection (const ProcessorFactory& makeProcessor,
                                          const HostStemFormatSupport& hostSupports)
{
    CollectionDescription collection;
    {
        // The factory must return a processor, as the result is dereferenced directly. The inner
        // scope ends its life once the effect has been copied into plain data.
        auto processor = makeProcessor();
        collection.effect = describeEffect (*processor, hostSupports);
    }

    collection.effectIdentifier = JUCE_STRINGIFY (JucePlugin_AAXIdentifier);
    collection.manufacturerName = JucePlugin_Manufacturer;
    collection.packageNames = { JucePlugin_Desc, JucePlugin_Name };
    collection.packageVersion = static_cast<std::uint32_t> (JucePlugin_VersionCode);
    return collection;
}
} // namespace sornave::aax
