/*
 * Creates plug-in instances from the factory and drives them through the steps of a host:
 * connection, bus negotiation, parameters, audio, state and editor. Instance owns the interfaces
 * of one component and controller pair and remembers how far its setup got, so that its destructor
 * can undo just that much. checkInstances passes one such instance through the checks in turn, and
 * what one check leaves behind matters to the next. Buses are negotiated before checkAudio
 * activates the component, and parameter defaults are read before checkStateRoundTrip changes
 * Push. The state check also builds a second, short-lived instance to receive the saved data.
 */
#include "InstanceChecks.h"
#include "FactoryChecks.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace Steinberg;

namespace probe
{
namespace
{
constexpr double sampleRate = 48000.0;
// Must stay larger than expectedLatency: an impulse fed in at sample 0 then leaves at sample 240
// of the same block, so one call to process is enough to see it.
constexpr int32 blockSize = 512;
constexpr int32 expectedLatency = 240;        // the 5 ms lookahead at 48 kHz
constexpr Vst::ParamID bypassId = 0x62797073; // 'byps'

/** Component, audio processor and controller of one instance, connected to
    each other directly, released in the order a host uses. */
class Instance
{
public:
    // A constructor has no return value to signal failure with, so it stops early where it cannot
    // go on and leaves the later pointers empty and the flags false. Callers must ask isUsable()
    // before they use the members.
    Instance (Report& r, IPluginFactory& factory, HostApplication& host, const std::string& nameOfInstance)
        : report (r),
          name (nameOfInstance + " instance: ")
    {
        if (! report.equal (factory.createInstance (ClassIds::component, Vst::IComponent::iid, component.put()),
                            kResultOk, name + "create component"))
            return;

        // The result is kept because terminate() in the destructor is the counterpart of a
        // successful initialize() only.
        componentInitialised = report.equal (component->initialize (&host), kResultOk, name + "initialise component");
        processor = queryFrom<Vst::IAudioProcessor> (component.get());
        report.check (bool (processor), name + "component is an audio processor");

        // Starts as zeros, so a call that writes nothing cannot match the expected ID, whose first
        // byte is 0x01. That is why the call's own result needs no separate check.
        TUID controllerId {};
        component->getControllerClassId (controllerId);
        report.check (std::memcmp (controllerId, ClassIds::controller, sizeof (TUID)) == 0,
                      name + "component names the controller class");

        // Uses the expected ID and not the one just reported, so a wrong answer above costs one
        // failed check and the controller can still be examined.
        if (! report.equal (factory.createInstance (ClassIds::controller, Vst::IEditController::iid, controller.put()),
                            kResultOk, name + "create controller"))
            return;

        controllerInitialised =
            report.equal (controller->initialize (&host), kResultOk, name + "initialise controller");

        componentPoint = queryFrom<Vst::IConnectionPoint> (component.get());
        controllerPoint = queryFrom<Vst::IConnectionPoint> (controller.get());
        if (report.check (componentPoint && controllerPoint, name + "both sides are connection points"))
        {
            // Each call tells one side about its peer, so messages can pass both ways only after
            // both calls. If the first fails, the second is not attempted.
            connected = componentPoint->connect (controllerPoint.get()) == kResultOk
                && controllerPoint->connect (componentPoint.get()) == kResultOk;
            report.check (connected, name + "connect component and controller");
        }
    }

    // Undoes the setup in reverse, and each step depends on its flag, so a half-built instance is
    // torn down correctly as well. Processing has to stop before the component is deactivated, and
    // the two sides are disconnected while both are still initialised.
    ~Instance()
    {
        if (processing)
            processor->setProcessing (false);
        if (active)
            component->setActive (false);
        if (connected)
        {
            componentPoint->disconnect (controllerPoint.get());
            controllerPoint->disconnect (componentPoint.get());
        }
        // These are further references to the component and the controller. They are given up
        // before terminate(), as is processor below, so that only the main reference to each
        // object is left by then.
        componentPoint.reset();
        controllerPoint.reset();
        if (controllerInitialised)
            controller->terminate();
        controller.reset();
        processor.reset();
        if (componentInitialised)
            component->terminate();
        component.reset();
    }

    // Being connected implies that both connection points were found; the pointers are tested as
    // well because the checks dereference them directly.
    bool isUsable() const { return component && processor && controller && connected; }

    // Follows the order VST 3 prescribes: the setup must be known before setActive (true), and
    // processing starts only on an active component. A refused bus is reported but does not stop
    // the sequence, while a refused setup does.
    bool activate()
    {
        // Hosts switch on the buses they feed and read; the wrapper leaves the others silent.
        report.equal (component->activateBus (Vst::kAudio, Vst::kInput, 0, true), kResultTrue,
                      name + "activate the input bus");
        report.equal (component->activateBus (Vst::kAudio, Vst::kOutput, 0, true), kResultTrue,
                      name + "activate the output bus");

        // blockSize is the largest block the plug-in is told to expect, so no later process call
        // may carry more samples than this.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        if (! report.equal (processor->setupProcessing (setup), kResultOk, name + "set up processing at 48 kHz"))
            return false;

        active = report.equal (component->setActive (true), kResultOk, name + "activate");
        // Whether setProcessing succeeded is remembered for the destructor but is not a check, and
        // the return value depends on activation alone.
        processing = active && processor->setProcessing (true) == kResultOk;
        return active;
    }

    // Held by reference, so the Report must outlive the instance, whose destructor still runs
    // after the last check.
    Report& report;
    const std::string name;
    Owned<Vst::IComponent> component;
    // A second interface of the component object, obtained by query, not a separate object.
    Owned<Vst::IAudioProcessor> processor;
    Owned<Vst::IEditController> controller;
    Owned<Vst::IConnectionPoint> componentPoint, controllerPoint;
    bool componentInitialised = false, controllerInitialised = false, connected = false;
    bool active = false, processing = false;
};

//==============================================================================
void checkBuses (Report& report, Instance& instance)
{
    // Needs an instance that is not active yet, because VST 3 allows bus arrangements to change
    // only in that state.
    auto& component = *instance.component;
    report.equal (component.getBusCount (Vst::kAudio, Vst::kInput), 1, "audio input buses");
    report.equal (component.getBusCount (Vst::kAudio, Vst::kOutput), 1, "audio output buses");
    report.equal (component.getBusCount (Vst::kEvent, Vst::kInput), 0, "no MIDI input bus");
    report.equal (component.getBusCount (Vst::kEvent, Vst::kOutput), 0, "no MIDI output bus");

    const struct
    {
        Vst::BusDirection direction;
        const char* expectedName;
    } buses[] = { { Vst::kInput, "Input" }, { Vst::kOutput, "Output" } };
    for (auto& bus : buses)
    {
        Vst::BusInfo info {};
        if (report.equal (component.getBusInfo (Vst::kAudio, bus.direction, 0, info), kResultOk,
                          std::string ("bus info of ") + bus.expectedName))
        {
            report.equal (toAscii (info.name), bus.expectedName, "bus name");
            report.equal (info.channelCount, 2, std::string (bus.expectedName) + " is stereo by default");
            report.equal (info.busType, static_cast<Vst::BusType> (Vst::kMain),
                          std::string (bus.expectedName) + " is a main bus");
        }
    }

    // clang-format off
    const struct { Vst::SpeakerArrangement in, out; const char* layout; bool accepted; } arrangements[] = {
        { Vst::SpeakerArr::kMono,   Vst::SpeakerArr::kMono,   "mono/mono",     true  },
        { Vst::SpeakerArr::kMono,   Vst::SpeakerArr::kStereo, "mono/stereo",   false },
        { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono,   "stereo/mono",   false },
        { Vst::SpeakerArr::k51,     Vst::SpeakerArr::k51,     "5.1/5.1",       false },
        { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, "stereo/stereo", true  },
    };
    // clang-format on
    for (auto& a : arrangements)
    {
        // The call takes pointers to non-const values, so each row is copied out of the const
        // table first.
        auto in = a.in, out = a.out;
        // Any result other than kResultTrue counts as a refusal. The stereo row comes last on
        // purpose: the accepted mono row would otherwise leave the instance in mono, while
        // ImpulseBlock feeds two channels.
        const bool accepted = instance.processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue;
        report.equal (accepted, a.accepted,
                      std::string ("bus arrangement ") + a.layout + (a.accepted ? " accepted" : " refused"));
    }

    // Zero is no stereo arrangement, so a getBusArrangement call that fails without writing also
    // fails the check below.
    Vst::SpeakerArrangement in = 0, out = 0;
    instance.processor->getBusArrangement (Vst::kInput, 0, in);
    instance.processor->getBusArrangement (Vst::kOutput, 0, out);
    report.check (in == Vst::SpeakerArr::kStereo && out == Vst::SpeakerArr::kStereo,
                  "stereo/stereo in place after the refusals");
}

//==============================================================================
struct ParameterIds
{
    Vst::ParamID push = 0, zoneWidth = 0;
    // Needed because 0 is itself a possible parameter ID and so cannot mean "not found".
    bool found = false;
};

// Returns the IDs of the two gain-like parameters for the state check. They are taken by position:
// index 0 gives push, and the other entry that is not the bypass gives zoneWidth.
ParameterIds checkParameters (Report& report, Vst::IEditController& controller)
{
    ParameterIds ids;
    if (! report.equal (controller.getParameterCount(), 3, "three parameters"))
        return ids;

    const struct
    {
        const char* title;
        bool isBypass;
    } expected[] = { { "Push", false }, { "Zone Width", false }, { "Bypass", true } };

    // The count was confirmed to be three above, which matches the table, so i is a valid index on
    // both sides.
    for (int32 i = 0; i < 3; ++i)
    {
        Vst::ParameterInfo info {};
        controller.getParameterInfo (i, info);
        const auto title = toAscii (info.title);
        report.equal (title, expected[i].title, "parameter " + std::to_string (i));

        const bool isBypass = (info.flags & Vst::ParameterInfo::kIsBypass) != 0;
        report.equal (isBypass, expected[i].isBypass,
                      title + (expected[i].isBypass ? " is" : " is not") + " the bypass");
        report.check ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0, title + " can be automated");
        report.check ((info.flags & Vst::ParameterInfo::kIsProgramChange) == 0, title + " is no program change");

        if (expected[i].isBypass)
        {
            // checkAudio sends its changes to this fixed ID without looking it up, so a mismatch
            // here would also explain failures in the bypass checks.
            report.equal (info.id, bypassId, "Bypass identifier 'byps'");
            report.equal (info.stepCount, 1, "Bypass is a switch");
            report.equal (info.defaultNormalizedValue, 0.0, "Bypass off by default");
        }
        else
        {
            // The text comes from the plug-in's own conversion of its current value, so this tests
            // the default and the formatting together. It holds only as long as nothing has
            // changed the parameters of this instance.
            Vst::String128 text {};
            controller.getParamStringByValue (info.id, controller.getParamNormalized (info.id), text);
            report.equal (toAscii (text), "4.0 dB", title + " of a fresh instance");
            (i == 0 ? ids.push : ids.zoneWidth) = info.id;
        }
    }

    // Set even if some of the individual checks failed; only a wrong parameter count leaves it
    // false and makes checkInstances leave out the state check.
    ids.found = true;
    return ids;
}

//==============================================================================
/** One stereo block through the instance: an impulse of 0.5 at sample 0 in,
    whatever comes out kept. */
class ImpulseBlock
{
public:
    // The pointer arrays refer to the vectors' storage, so the vectors must not be resized
    // afterwards. A copied object would still point into the original's buffers.
    ImpulseBlock()
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            in[ch].assign (blockSize, 0.0f);
            out[ch].assign (blockSize, 0.0f);
            in[ch][0] = 0.5f;
            inPointers[ch] = in[ch].data();
            outPointers[ch] = out[ch].data();
        }
    }

    // Input and output use separate buffers, so the block is not processed in place and the
    // impulse in `in` stays available. The structures are locals, valid only for the duration of
    // the call. A null `changes` means that the block carries no parameter changes.
    tresult run (Vst::IAudioProcessor& processor, Vst::IParameterChanges* changes = nullptr)
    {
        Vst::AudioBusBuffers inputBus {}, outputBus {};
        inputBus.numChannels = 2;
        inputBus.channelBuffers32 = inPointers;
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = outPointers;

        Vst::ProcessContext context {};
        context.sampleRate = sampleRate;

        Vst::ProcessData data {};
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockSize;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        data.inputParameterChanges = changes;
        data.processContext = &context;
        return processor.process (data);
    }

    /** Checks that each channel's output holds one positive impulse at `index`
        and nothing else, and returns its height on the left. */
    float expectImpulseAt (Report& report, int index, const std::string& what) const
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            // Looks for the largest magnitude, and on a tie the earlier sample wins. A silent
            // channel therefore yields index 0 and a peak of 0, which fails both the position
            // check for sample 240 and the test for a positive peak.
            int peakIndex = 0;
            for (int i = 1; i < blockSize; ++i)
                if (std::abs (out[ch][(size_t) i]) > std::abs (out[ch][(size_t) peakIndex]))
                    peakIndex = i;

            // Keeps the sign that the search ignored, so an inverted impulse is found at the right
            // place but still fails as not positive.
            const float peak = out[ch][(size_t) peakIndex];
            float elsewhere = 0.0f;
            for (int i = 0; i < blockSize; ++i)
                if (i != peakIndex)
                    elsewhere = std::max (elsewhere, std::abs (out[ch][(size_t) i]));

            const std::string channel = ch == 0 ? "left" : "right";
            report.equal (peakIndex, index, what + ", " + channel + ": impulse at output sample");
            // The limit scales with the peak, at 80 dB below it: for a peak of 0.5, no other
            // sample may exceed 0.00005.
            report.check (peak > 0.0f && elsewhere <= 1.0e-4f * peak,
                          what + ", " + channel + ": a clean positive impulse",
                          "peak " + std::to_string (peak) + ", largest other sample " + std::to_string (elsewhere));
        }
        // Reads the sample at the expected position, not at the peak that was found, so after a
        // misplaced impulse the value is whatever stands there. `index` must lie within the block.
        return out[0][(size_t) index];
    }

private:
    std::vector<float> in[2], out[2];
    float* inPointers[2];
    float* outPointers[2];
};

void checkAudio (Report& report, Instance& instance)
{
    if (! instance.activate())
        return;

    // Asked only after the setup, since a lookahead given in time becomes a number of samples
    // through the sample rate: 0.005 s at 48000 Hz is 240.
    report.equal (instance.processor->getLatencySamples(), static_cast<uint32> (expectedLatency), "reported latency");

    // The height is not compared here, because it depends on the processing. The impulse leaves at
    // sample 240 and 271 silent samples follow, more than the lookahead holds, so the next block
    // does not start with remains of this one.
    ImpulseBlock processed;
    if (report.equal (processed.run (*instance.processor), kResultOk, "process a stereo impulse"))
        processed.expectImpulseAt (report, expectedLatency, "processed");

    // With the host's bypass on, the input passes through the same lookahead, so it stays
    // in time with the latency the host compensates. (The 5 ms fade of the switch is over
    // before the delayed impulse leaves.)
    ParameterChanges bypassOn;
    bypassOn.set (bypassId, 1.0);
    ImpulseBlock bypassed;
    if (report.equal (bypassed.run (*instance.processor, &bypassOn), kResultOk, "process with the bypass on"))
    {
        const auto height = bypassed.expectImpulseAt (report, expectedLatency, "bypassed");
        // 0.5 is exact in binary floating point, so an untouched sample can match it without a
        // rounding error. Only the left height is returned and compared.
        report.equal (height, 0.5f, "bypassed impulse unchanged, delayed by the latency");
    }

    // Returns the shared instance to normal operation for the checks that follow. Only the result
    // code is examined, not the output.
    ParameterChanges bypassOff;
    bypassOff.set (bypassId, 0.0);
    ImpulseBlock resumed;
    report.equal (resumed.run (*instance.processor, &bypassOff), kResultOk, "process with the bypass off again");
}

//==============================================================================
bool contains (const std::vector<char>& bytes, const std::string& text)
{
    // Works on raw bytes, so the text is found between binary data and needs no terminator in the
    // stream.
    return std::search (bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

void checkStateRoundTrip (Report& report, Instance& first, const ParameterIds& ids, IPluginFactory& factory,
                          HostApplication& host)
{
    // Push at 7.5 dB, a value a fresh instance does not have.
    const Vst::ParamValue pushValue = (7.5 + 6.0) / 18.0;
    // (7.5 + 6) / 18 = 0.75, which takes Push as running linearly from -6 dB over 18 dB. The value
    // is set on the controller but the state is read from the component, with no process call
    // between, so the change has to reach the component by itself.
    first.controller->setParamNormalized (ids.push, pushValue);

    MemoryStream saved;
    if (! report.equal (first.component->getState (&saved), kResultOk, "save the state"))
        return;
    report.check (contains (saved.bytes(), "PARAMETERS"), "saved state holds the PARAMETERS tree",
                  std::to_string (saved.bytes().size()) + " bytes");

    // Lives only until the end of this function, so it is gone before the first instance opens its
    // editor.
    Instance second (report, factory, host, "second");
    if (! second.isUsable())
        return;

    // Saving left the stream's position at the end of the data; without going back, setState would
    // find nothing to read. The same holds before setComponentState, since setState has read the
    // stream by then.
    saved.rewind();
    report.equal (second.component->setState (&saved), kResultOk, "restore the state into the second instance");
    // The wrapper's controller takes the values but answers as the SDK's base
    // class does (not implemented), so only its values are checked.
    saved.rewind();
    second.controller->setComponentState (&saved);

    Vst::String128 text {};
    second.controller->getParamStringByValue (ids.push, second.controller->getParamNormalized (ids.push), text);
    report.equal (toAscii (text), "7.5 dB", "second instance: Push restored");
    // Compared with the first instance and not with a constant, so the check does not depend on
    // the parameter's range. The tolerance allows for rounding when the value passes through the
    // stored form.
    report.check (std::abs (second.controller->getParamNormalized (ids.zoneWidth)
                            - first.controller->getParamNormalized (ids.zoneWidth))
                      < 1.0e-6,
                  "second instance: Zone Width restored");

    // A byte-for-byte comparison also covers parts of the state that no parameter check looks at.
    MemoryStream resaved;
    report.equal (second.component->getState (&resaved), kResultOk, "second instance: save the state");
    report.check (resaved.bytes() == saved.bytes(), "second instance saves the same state",
                  std::to_string (resaved.bytes().size()) + " and " + std::to_string (saved.bytes().size()) + " bytes");
}

//==============================================================================
void pumpMessages (DWORD milliseconds)
{
    // Must run on the thread that created the windows, because PeekMessageW with a null window
    // returns only the calling thread's messages. Each round empties the queue and then sleeps
    // briefly, so waiting does not occupy a processor.
    const auto until = GetTickCount() + milliseconds;
    while (GetTickCount() < until)
    {
        MSG message;
        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        Sleep (5);
    }
}

void checkEditor (Report& report, Instance& instance)
{
    // createView hands a reference to its caller; the Owned object keeps it until view.reset() or
    // an early return.
    Owned<IPlugView> view (instance.controller->createView (Vst::ViewType::kEditor));
    if (! report.check (bool (view), "controller creates the editor view"))
        return;

    report.equal (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultTrue, "editor supports HWND");

    ViewRect size {};
    if (report.equal (view->getSize (&size), kResultOk, "editor size"))
        report.check (size.getWidth() == 413 && size.getHeight() == 438, "editor is 413 x 438",
                      std::to_string (size.getWidth()) + " x " + std::to_string (size.getHeight()));

    WNDCLASSW windowClass {};
    // The parent only has to exist as a container, so the default window procedure is enough. A
    // failed registration is noticed when CreateWindowExW finds no such class.
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW (nullptr);
    windowClass.lpszClassName = L"SornaveProbeParent";
    RegisterClassW (&windowClass);

    // Without WS_VISIBLE or a later ShowWindow the parent stays hidden, so the check does not put
    // a window on the screen.
    auto parent = CreateWindowExW (0, windowClass.lpszClassName, L"SORNAVE probe", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                   nullptr, nullptr, windowClass.hInstance, nullptr);
    if (parent == nullptr)
    {
        // A session that cannot create windows says nothing about the plug-in, so this is recorded
        // as skipped and not as failed.
        report.skip ("open the editor",
                     "no window could be created here (error " + std::to_string (GetLastError()) + ")");
        return;
    }

    if (report.equal (view->attached (parent, kPlatformTypeHWND), kResultOk, "editor attached to a window"))
    {
        // The editor shares this thread, so its messages are handled only while this loop runs;
        // half a second gives it time to set itself up before its child window is looked for.
        pumpMessages (500);
        // With neither a class nor a title given, this finds the first child window of any kind.
        report.check (FindWindowExW (parent, nullptr, nullptr, nullptr) != nullptr, "editor placed its window inside");
        report.equal (view->removed(), kResultOk, "editor removed");
    }

    // The view goes first and its remaining messages are handled while the parent still exists.
    // Destroying the parent earlier would take any child window away from under the editor.
    view.reset();
    pumpMessages (100);
    DestroyWindow (parent);
}
} // namespace

void checkInstances (Report& report, IPluginFactory& factory, HostApplication& host)
{
    // Stays alive through every check below and is torn down on return, so factory and host must
    // remain valid until then.
    Instance first (report, factory, host, "first");
    if (! first.isUsable())
        return;

    checkBuses (report, first);
    const auto ids = checkParameters (report, *first.controller);
    checkAudio (report, first);

    if (ids.found)
        checkStateRoundTrip (report, first, ids, factory, host);

    checkEditor (report, first);
}
} // namespace probe
