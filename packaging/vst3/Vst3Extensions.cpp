/*
 * Gives the plug-in instance two VST3 interfaces of its own: a unit description holding just the
 * root unit, and a guard around JUCE's IAudioProcessor. Both are handed out through the two query
 * methods; the unit info is ready from construction, while the guard is tied to JUCE's object by
 * the first query that finds one. createPluginFilter also records the newest instance per thread,
 * which lets the LV2 entry point reach the processor made inside JUCE's instantiate call.
 */
#include "vst3/Vst3Extensions.h"
#include "vst3/ArrangementGuard.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wunused-parameter", "-Wextra-semi",
                                     "-Wzero-as-null-pointer-constant", "-Wdeprecated-copy-with-dtor", "-Wdeprecated")
#include <pluginterfaces/base/fstrdefs.h>
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ustring.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace sornave::vst3
{
using namespace Steinberg;

/** IUnitInfo with the root unit only and no program lists. It lives as long as
    the processor, which the wrapper's component and controller both keep alive,
    so reference counting is left to them. */
class RootUnitInfo final : public Vst::IUnitInfo
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, Vst::IUnitInfo::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *obj = this;
            return kResultOk;
        }

        *obj = nullptr;
        return kNoInterface;
    }

    // A constant, as nothing is counted: a host's release() must not destroy an object that the
    // PluginInstance owns.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getUnitCount() override { return 1; }

    tresult PLUGIN_API getUnitInfo (int32 unitIndex, Vst::UnitInfo& info) override
    {
        if (unitIndex != 0)
            return kResultFalse;

        info.id = Vst::kRootUnitId;
        info.parentUnitId = Vst::kNoParentUnitId;
        info.programListId = Vst::kNoProgramListId;
        UString (info.name, str16BufferSize (Vst::String128)).assign (STR16 ("Root Unit"));
        return kResultTrue;
    }

    int32 PLUGIN_API getProgramListCount() override { return 0; }
    tresult PLUGIN_API getProgramListInfo (int32, Vst::ProgramListInfo&) override { return kResultFalse; }
    tresult PLUGIN_API getProgramName (Vst::ProgramListID, int32, Vst::String128) override { return kResultFalse; }
    tresult PLUGIN_API getProgramInfo (Vst::ProgramListID, int32, Vst::CString, Vst::String128) override
    {
        return kNotImplemented;
    }
    tresult PLUGIN_API hasProgramPitchNames (Vst::ProgramListID, int32) override { return kNotImplemented; }
    tresult PLUGIN_API getProgramPitchName (Vst::ProgramListID, int32, int16, Vst::String128) override
    {
        return kNotImplemented;
    }

    Vst::UnitID PLUGIN_API getSelectedUnit() override { return Vst::kRootUnitId; }
    tresult PLUGIN_API selectUnit (Vst::UnitID) override { return kNotImplemented; }

    tresult PLUGIN_API getUnitByBus (Vst::MediaType, Vst::BusDirection, int32, int32, Vst::UnitID& unitId) override
    {
        unitId = Vst::kRootUnitId;
        return kResultTrue;
    }

    tresult PLUGIN_API setUnitProgramData (int32, int32, IBStream*) override { return kNotImplemented; }
};

PluginInstance::PluginInstance()
    : unitInfo (std::make_unique<RootUnitInfo>()),
      arrangementGuard (std::make_unique<ArrangementGuard> (*this))
{}

// Defined here, where RootUnitInfo is a complete type, because the unique_ptr has to delete it.
PluginInstance::~PluginInstance() = default;

static int32_t answerUnitInfo (RootUnitInfo& unitInfo, const TUID iid, void** obj)
{
    // FUnknown is left out, unlike in RootUnitInfo::queryInterface, so the unit info does not
    // answer for the whole plug-in here.
    if (FUnknownPrivate::iidEqual (iid, Vst::IUnitInfo::iid))
    {
        *obj = static_cast<Vst::IUnitInfo*> (&unitInfo);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

// Per thread, so instances made at the same time on different threads do not replace one another.
// The pointer owns nothing: clear it before a call that may create a plug-in and read it straight
// after, when null means none was made.
static thread_local PluginInstance* lastMadeOnThisThread = nullptr;

PluginInstance* lastPluginInstanceMadeOnThisThread() noexcept { return lastMadeOnThisThread; }
void forgetLastPluginInstance() noexcept { lastMadeOnThisThread = nullptr; }

int32_t PluginInstance::queryIEditController (const TUID iid, void** obj)
{
    return answerUnitInfo (*unitInfo, iid, obj);
}
int32_t PluginInstance::queryIAudioProcessor (const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, Vst::IAudioProcessor::iid))
    {
        // JUCE's VST3 component is the processor's play head (it sets itself in
        // its constructor) and its own IAudioProcessor; the guard passes calls on to it.
        if (! arrangementGuard->isAttached())
            if (auto* juceProcessor = dynamic_cast<Vst::IAudioProcessor*> (getPlayHead()))
                arrangementGuard->attach (*juceProcessor);

        // With no play head, or one that is not an IAudioProcessor, the guard stays unattached and
        // the query falls through to kNoInterface; the next query tries again.
        if (arrangementGuard->isAttached())
        {
            // A VST3 query hands out a counted reference, so one is added for the caller; the
            // guard forwards it to JUCE's object.
            arrangementGuard->addRef();
            *obj = static_cast<Vst::IAudioProcessor*> (arrangementGuard.get());
            return kResultOk;
        }
    }

    return answerUnitInfo (*unitInfo, iid, obj);
}
} // namespace sornave::vst3

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* instance = new sornave::vst3::PluginInstance();
    // Set after construction, so the pointer never refers to a half-built instance.
    sornave::vst3::lastMadeOnThisThread = instance;
    return instance;
}
