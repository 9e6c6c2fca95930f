// What the AAX host receives for SORNAVE, and how the description layer gets it
// from the processor.
#include "aax/AaxDescription.h"
#include "engine/SornaveAudioProcessor.h"

#include "support/InertProcessor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace
{
using namespace sornave::aax;
using ::testing::ElementsAre;

// Packs the text with its first character in the highest byte, so "jcbb" becomes 0x6A636262. The
// expected IDs can then be written as readable text. The text must be exactly four characters: a
// fifth would push the first one out of the 32 bits.
std::uint32_t fourCharCode (const std::string& code)
{
    std::uint32_t value = 0;
    // The uint8_t cast stops a negative char from being sign-extended, which would set all the
    // bits above its byte.
    for (auto c : code)
        value = (value << 8) | std::uint8_t (c);
    return value;
}

//==============================================================================
class SornaveAaxDescription : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture object for each test, so the description is made afresh
    // every time and no test can affect another through it.
    CollectionDescription collection = describeCollection();
};

TEST_F (SornaveAaxDescription, CollectionCarriesTheIdentity)
{
    EXPECT_EQ (collection.effectIdentifier, "com.TOLBARDAUDIO.SORNAVE");
    EXPECT_EQ (collection.manufacturerName, "TOLBARD AUDIO");
    EXPECT_THAT (collection.packageNames, ElementsAre ("Upward and Downward Compression", "SORNAVE"));
    EXPECT_EQ (collection.packageVersion, 0x010900u);
}

TEST_F (SornaveAaxDescription, EffectHasOneNameTheDynamicsCategoryAndNoPageTable)
{
    EXPECT_THAT (collection.effect.names, ElementsAre ("SORNAVE"));
    EXPECT_EQ (collection.effect.category, category::dynamics);
    EXPECT_EQ (collection.effect.pageTableFile, "");
    EXPECT_EQ (collection.effect.pageTableDirectory, "");
}

TEST_F (SornaveAaxDescription, ExactlyMonoToMonoAndStereoToStereo)
{
    // Reduced to plain pairs so that a single matcher can check everything. ElementsAre fixes
    // count and order as well as content: an extra component fails, and so does stereo listed
    // before mono.
    std::vector<std::pair<StemFormat, StemFormat>> pairs;
    for (auto& component : collection.effect.components)
        pairs.emplace_back (component.inputStemFormat, component.outputStemFormat);

    EXPECT_THAT (pairs,
                 ElementsAre (std::pair { StemFormat::mono, StemFormat::mono },
                              std::pair { StemFormat::stereo, StemFormat::stereo }));
}

TEST_F (SornaveAaxDescription, HostSeesPushZoneWidthAndTheMasterBypass)
{
    std::vector<std::pair<std::string, std::string>> parameters;
    for (auto& p : collection.effect.parameters)
        parameters.emplace_back (p.identifier, p.name);

    // Each pair is the identifier, then the displayed name. The order is checked too, so the
    // master bypass has to stay behind the processor's own parameters.
    EXPECT_THAT (parameters,
                 ElementsAre (std::pair<std::string, std::string> { "push", "Push" },
                              std::pair<std::string, std::string> { "bigBracketWidth", "Zone Width" },
                              std::pair<std::string, std::string> { "MasterBypassID", "Master Bypass" }));
}

// One row per component. The IDs are kept as four-character text and go through fourCharCode when
// compared.
struct ExpectedComponent
{
    StemFormat format;
    const char* nativeId;
    const char* audioSuiteId;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it a failing case would be shown as raw bytes.
void PrintTo (const ExpectedComponent& c, std::ostream* os) { *os << stemFormatName (c.format); }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one inherited through SornaveAaxDescription.
class SornaveAaxComponent : public SornaveAaxDescription, public ::testing::WithParamInterface<ExpectedComponent>
{};

TEST_P (SornaveAaxComponent, CarriesCodesTypeIdsAndProperties)
{
    const auto expected = GetParam();
    // Points into the fixture's collection, which outlives the test body. The search goes by input
    // format alone, so the output format is still open and gets its own check below.
    const ComponentDescription* component = nullptr;
    for (auto& c : collection.effect.components)
        if (c.inputStemFormat == expected.format)
            component = &c;
    // Must be an ASSERT: it ends the test before the null pointer would be dereferenced.
    ASSERT_NE (component, nullptr) << stemFormatName (expected.format);

    EXPECT_EQ (component->outputStemFormat, expected.format);
    EXPECT_EQ (component->manufacturerId, fourCharCode ("Tlbd"));
    EXPECT_EQ (component->productId, fourCharCode ("SRNV"));

    // Native and AudioSuite type IDs derived from the main formats.
    EXPECT_EQ (component->nativePlugInId, fourCharCode (expected.nativeId));
    // The ID is optional, so its presence is asserted before it is read on the next line.
    ASSERT_TRUE (component->audioSuitePlugInId.has_value());
    EXPECT_EQ (*component->audioSuitePlugInId, fourCharCode (expected.audioSuiteId));

    EXPECT_TRUE (component->canBypass);
    EXPECT_TRUE (component->supportsMultiMono);
    EXPECT_TRUE (component->observesTransportState);
    EXPECT_FALSE (component->hasMidiInputNode);
    EXPECT_FALSE (component->hasMidiOutputNode);
    EXPECT_FALSE (component->supportsSideChainInput);
    EXPECT_EQ (component->numMeters, 0);
}

INSTANTIATE_TEST_SUITE_P (MonoAndStereo, SornaveAaxComponent,
                          ::testing::Values (ExpectedComponent { StemFormat::mono, "jcbb", "jybb" },
                                             ExpectedComponent { StemFormat::stereo, "jccc", "jycc" }));

//==============================================================================
struct LayoutQuery
{
    // The main input and main output format to ask about. The flag says whether a full layout
    // should come back for that pair.
    StemFormat in, out;
    bool accepted;
};

void PrintTo (const LayoutQuery& q, std::ostream* os)
{
    *os << stemFormatName (q.in) << " to " << stemFormatName (q.out);
}

class SornaveAaxLayout : public ::testing::TestWithParam<LayoutQuery>
{};

TEST_P (SornaveAaxLayout, FullLayoutFollowsTheBusRule)
{
    const auto query = GetParam();
    SornaveAudioProcessor processor;
    const auto layout =
        fullLayoutForMainBuses (processor, channelSetForStemFormat (query.in), channelSetForStemFormat (query.out));

    // Checks both directions: an accepted pair must yield a layout and a refused one must yield
    // none. Being an ASSERT, it also means that the block below runs only for accepted pairs.
    ASSERT_EQ (layout.has_value(), query.accepted) << stemFormatName (query.in) << " to " << stemFormatName (query.out);
    if (layout)
    {
        EXPECT_EQ (layout->getMainInputChannelSet(), channelSetForStemFormat (query.in));
        EXPECT_EQ (layout->getMainOutputChannelSet(), channelSetForStemFormat (query.out));
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Pairs, SornaveAaxLayout,
    ::testing::Values (LayoutQuery { StemFormat::mono,        StemFormat::mono,        true  },
                       LayoutQuery { StemFormat::stereo,      StemFormat::stereo,      true  },
                       LayoutQuery { StemFormat::mono,        StemFormat::stereo,      false },
                       LayoutQuery { StemFormat::stereo,      StemFormat::mono,        false },
                       LayoutQuery { StemFormat::none,        StemFormat::none,        false },
                       LayoutQuery { StemFormat::lcr,         StemFormat::lcr,         false },
                       LayoutQuery { StemFormat::surround51,  StemFormat::surround51,  false },
                       LayoutQuery { StemFormat::ambisonics1, StemFormat::ambisonics1, false }));
// clang-format on

//==============================================================================
// The layer's own mechanics, on processors with other rules.

/** A processor with a given bus rule that reports its deletion. */
class RuleProcessor final : public sornave::test::InertProcessor
{
public:
    using Rule = std::function<bool (const BusesLayout&)>;

    // The flag stays the caller's and must outlive the processor, since the destructor writes to
    // it. Null means that nobody is watching for the deletion.
    explicit RuleProcessor (Rule r, bool* deletedFlag = nullptr, bool wantsMidi = false)
        : rule (std::move (r)),
          deleted (deletedFlag),
          midi (wantsMidi)
    {}

    ~RuleProcessor() override
    {
        if (deleted != nullptr)
            *deleted = true;
    }

    // Passes the whole layout on, so a test picks the accepted bus combinations simply by handing
    // in another function.
    bool isBusesLayoutSupported (const BusesLayout& layout) const override { return rule (layout); }

    const juce::String getName() const override { return "Rule"; }
    bool acceptsMidi() const override { return midi; }

private:
    Rule rule;
    bool* deleted;
    bool midi;
};

bool sameInAndOut (const juce::AudioProcessor::BusesLayout& layout)
{
    // The disabled check is needed because two disabled buses also compare equal; without it, none
    // to none would be accepted.
    return ! layout.getMainInputChannelSet().isDisabled()
        && layout.getMainInputChannelSet() == layout.getMainOutputChannelSet();
}

// Accepts unequal pairs as well, so N formats give N x N components. The tests on order and on
// mixed type IDs depend on that.
bool anyEnabledPair (const juce::AudioProcessor::BusesLayout& layout)
{
    return ! layout.getMainInputChannelSet().isDisabled() && ! layout.getMainOutputChannelSet().isDisabled();
}

TEST (AaxDescriptionLayer, MakesOneTemporaryProcessorAndDeletesItBeforeReturning)
{
    int made = 0;
    bool deleted = false;
    // The lambda captures both locals by reference and they outlive the call. The count gives the
    // flag its meaning: with exactly one processor made, one deletion leaves none behind.
    describeCollection ([&] {
        ++made;
        return std::make_unique<RuleProcessor> (sameInAndOut, &deleted);
    });

    EXPECT_EQ (made, 1);
    EXPECT_TRUE (deleted);
}

TEST (AaxDescriptionLayer, TemporaryProcessorIsMadeAsForAaxAndLaterOnesAreNot)
{
    // JUCE sets wrapperType while a processor is being constructed. This one is still alive when
    // the later one is made, so the AAX marking has to end with the construction, not with the
    // temporary's deletion.
    const auto temporary = createTemporaryProcessor();
    ASSERT_NE (dynamic_cast<SornaveAudioProcessor*> (temporary.get()), nullptr);
    EXPECT_EQ (temporary->wrapperType, juce::AudioProcessor::wrapperType_AAX);

    SornaveAudioProcessor later;
    EXPECT_EQ (later.wrapperType, juce::AudioProcessor::wrapperType_Undefined);
}

TEST (AaxDescriptionLayer, AsksAboutEveryPairOfTheFormatsTheHostRuns)
{
    const auto effect = describeCollection ([] { return std::make_unique<RuleProcessor> (anyEnabledPair); }).effect;

    // Hosts that say nothing run the formats up to 7.1 DTS: 13 of them, each way.
    std::vector<StemFormat> assumed;
    // Filtering keeps the order of candidateStemFormats, which the index arithmetic below relies
    // on.
    for (auto format : candidateStemFormats())
        if (assumedHostSupport (format))
            assumed.push_back (format);
    // An ASSERT, because the size is used as a divisor in the loop.
    ASSERT_EQ (assumed.size(), 13u);

    ASSERT_EQ (effect.components.size(), assumed.size() * assumed.size());
    // Inputs vary slowest. With 13 formats there are 169 components, and number 15 has input 15 /
    // 13 = 1 and output 15 % 13 = 2, counting formats from 0.
    for (size_t i = 0; i < effect.components.size(); ++i)
    {
        EXPECT_EQ (effect.components[i].inputStemFormat, assumed[i / assumed.size()]) << i;
        EXPECT_EQ (effect.components[i].outputStemFormat, assumed[i % assumed.size()]) << i;
    }

    // Native and AudioSuite IDs share one set, so a clash between the two kinds shows up as well.
    // The set drops duplicates: 169 components must leave 338 entries.
    std::set<std::uint32_t> typeIds;
    for (auto& c : effect.components)
    {
        typeIds.insert (c.nativePlugInId);
        typeIds.insert (*c.audioSuitePlugInId);
    }
    EXPECT_EQ (typeIds.size(), 2 * effect.components.size()) << "type IDs must be unique";
}

struct HostCase
{
    const char* host;
    // Answers, for one format, whether the host runs it. It is passed to describeCollection as the
    // second argument.
    HostStemFormatSupport supports;
    std::vector<StemFormat> expectedFormats;
};

TEST (AaxDescriptionLayer, OffersOnlyTheFormatsTheHostRuns)
{
    // The rule used here accepts only equal pairs, so each supported format should give one
    // component. The expected lists are compared in order, which makes the sequence part of the
    // test.
    const std::vector<HostCase> cases {
        { "host that says nothing",
          assumedHostSupport,
          { StemFormat::mono, StemFormat::stereo, StemFormat::lcr, StemFormat::lcrs, StemFormat::quad,
            StemFormat::surround50, StemFormat::surround51, StemFormat::surround60, StemFormat::surround61,
            StemFormat::surround70Sdds, StemFormat::surround71Sdds, StemFormat::surround70Dts,
            StemFormat::surround71Dts } },
        { "host that runs everything", [] (StemFormat) { return true; }, candidateStemFormats() },
        { "stereo-only host", [] (StemFormat f) { return f == StemFormat::stereo; }, { StemFormat::stereo } },
    };

    for (auto& c : cases)
    {
        const auto effect =
            describeCollection ([] { return std::make_unique<RuleProcessor> (sameInAndOut); }, c.supports).effect;

        std::vector<StemFormat> formats;
        for (auto& component : effect.components)
        {
            // With both sides equal, the input format alone can stand for the component in the
            // list.
            EXPECT_EQ (component.inputStemFormat, component.outputStemFormat) << c.host;
            formats.push_back (component.inputStemFormat);
        }
        EXPECT_EQ (formats, c.expectedFormats) << c.host;
    }
}

TEST (AaxDescriptionLayer, TypeIdsFollowTheFormatsOfBothMainBuses)
{
    // The rule has to allow unequal pairs, because sameInAndOut would refuse mono to stereo and
    // other rows of the table.
    const auto effect = describeCollection ([] { return std::make_unique<RuleProcessor> (anyEnabledPair); }).effect;

    // JUCE's derivation: 'jcaa' (Native) or 'jyaa' (AudioSuite) plus the input's
    // format number in the second byte and the output's in the first.
    const struct
    {
        // In the text, the third letter follows the input and the fourth the output, counting up
        // from 'a'. Mono is 1 and stereo 2, so mono to stereo gives "jcbc" and the reverse gives
        // "jccb".
        StemFormat in, out;
        const char* native;
        const char* audioSuite;
    } expected[] = {
        { StemFormat::mono, StemFormat::stereo, "jcbc", "jybc" },
        { StemFormat::stereo, StemFormat::mono, "jccb", "jycb" },
        { StemFormat::surround51, StemFormat::surround51, "jchh", "jyhh" },
        { StemFormat::lcr, StemFormat::quad, "jcdf", "jydf" },
    };

    for (auto& e : expected)
    {
        // Searches by both formats, since under this rule each input format occurs once for every
        // output format.
        const ComponentDescription* found = nullptr;
        for (auto& c : effect.components)
            if (c.inputStemFormat == e.in && c.outputStemFormat == e.out)
                found = &c;

        ASSERT_NE (found, nullptr) << stemFormatName (e.in) << " to " << stemFormatName (e.out);
        EXPECT_EQ (found->nativePlugInId, fourCharCode (e.native)) << e.native;
        EXPECT_EQ (*found->audioSuitePlugInId, fourCharCode (e.audioSuite)) << e.audioSuite;
    }
}

TEST (AaxDescriptionLayer, MidiNodesAndMetersComeFromTheProcessor)
{
    auto withMidiAndMeter = []() {
        // The last argument turns on acceptsMidi. RuleProcessor does not override producesMidi, so
        // only the input node is expected below.
        auto processor = std::make_unique<RuleProcessor> (sameInAndOut, nullptr, true);
        // The processor takes ownership of the raw pointer. The outputMeter category is what sets
        // this parameter apart from "gain", and it should be counted in numMeters instead of being
        // listed.
        processor->addParameter (new juce::AudioParameterFloat (
            juce::ParameterID { "level", 1 }, "Level", juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f,
            juce::AudioParameterFloatAttributes().withCategory (juce::AudioProcessorParameter::outputMeter)));
        processor->addParameter (new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain",
                                                                juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
        return std::unique_ptr<juce::AudioProcessor> (std::move (processor));
    };

    const auto effect = describeCollection (withMidiAndMeter).effect;
    ASSERT_FALSE (effect.components.empty());
    for (auto& c : effect.components)
    {
        EXPECT_TRUE (c.hasMidiInputNode);
        EXPECT_FALSE (c.hasMidiOutputNode);
        EXPECT_EQ (c.numMeters, 1);
    }

    // A meter is no control; the master bypass comes last.
    ASSERT_EQ (effect.parameters.size(), 2u);
    // Two parameters were added and two are expected, but not the same two: "level" drops out and
    // the master bypass, which this factory never adds, takes the last place.
    EXPECT_EQ (effect.parameters[0].identifier, "gain");
    EXPECT_EQ (effect.parameters[1].identifier, masterBypassId);
}
} // namespace
