/*
 * Implements the host side of the VST3 interfaces that a plug-in calls back into: the host
 * context, a state stream and a block's parameter changes. Each queryInterface answers for its own
 * interface and FUnknown, and otherwise clears the out-pointer and reports kNoInterface. The
 * pointers it hands out add no reference, since these objects belong to the code that declares
 * them. The two toAscii functions turn the SDK's string forms into std::string for comparison.
 */
#include "ProbeHost.h"

#include <algorithm>
#include <cstring>

// The SDK's identifier definitions cover every interface used here but this one.
namespace Steinberg
{
DEF_CLASS_IID (IPlugView)
}

using namespace Steinberg;

namespace probe
{
// As parameters the arrays decay to pointers, but sizeof names the type itself and so still gives
// the full 16 bytes.
static bool sameId (const TUID a, const TUID b) { return std::memcmp (a, b, sizeof (TUID)) == 0; }

tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    // The array includes its terminator, so 14 UTF-16 units are copied, well within the 128 that
    // String128 holds.
    const char16_t text[] = u"SORNAVE probe";
    std::memcpy (name, text, sizeof (text));
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API HostApplication::queryInterface (const TUID iid, void** obj)
{
    if (sameId (iid, Vst::IHostApplication::iid) || sameId (iid, FUnknown::iid))
    {
        *obj = static_cast<Vst::IHostApplication*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

// Reads from the shared position and moves it on. A request past the end is cut short and still
// succeeds: with 10 bytes stored and the position at 8, asking for 4 yields 2. Callers must look
// at numBytesRead to notice the end.
tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytes < 0)
        return kInvalidArgument;

    // seek allows a position beyond the end; the min keeps the unsigned subtraction from wrapping
    // and gives 0 there.
    const auto available = data.size() - std::min (position, data.size());
    const auto count = std::min (static_cast<size_t> (numBytes), available);
    std::memcpy (buffer, data.data() + position, count);
    position += count;

    if (numBytesRead != nullptr)
        *numBytesRead = static_cast<int32> (count);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;

    // Overwrites in place and grows only when needed, so a shorter rewrite leaves the old tail.
    // After a seek past the end, resize fills the gap with zeros: size 4, position 6 and 2 new
    // bytes give size 8, with bytes 4 and 5 zero.
    if (position + static_cast<size_t> (numBytes) > data.size())
        data.resize (position + static_cast<size_t> (numBytes));

    std::memcpy (data.data() + position, buffer, static_cast<size_t> (numBytes));
    position += static_cast<size_t> (numBytes);

    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = static_cast<int64> (position);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64> (data.size());
    else if (mode != kIBSeekSet)
        return kInvalidArgument;

    // A target before the start is refused and leaves the position unchanged. One past the end is
    // accepted, and read and write both cope with it.
    if (base + pos < 0)
        return kResultFalse;

    position = static_cast<size_t> (base + pos);
    if (result != nullptr)
        *result = static_cast<int64> (position);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;

    *pos = static_cast<int64> (position);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::queryInterface (const TUID iid, void** obj)
{
    if (sameId (iid, IBStream::iid) || sameId (iid, FUnknown::iid))
    {
        *obj = static_cast<IBStream*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

// Adds a queue without looking for an existing id, so set each id once per object. Growing the
// vector can move the queues, so finish all calls before handing out pointers from
// getParameterData.
void ParameterChanges::set (Vst::ParamID id, Vst::ParamValue value) { queues.emplace_back (id, value); }

int32 PLUGIN_API ParameterChanges::getParameterCount() { return static_cast<int32> (queues.size()); }

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && static_cast<size_t> (index) < queues.size() ? &queues[static_cast<size_t> (index)] : nullptr;
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData (const Vst::ParamID&, int32& index)
{
    index = -1; // input changes only: the probe reads no output changes
    return nullptr;
}

tresult PLUGIN_API ParameterChanges::queryInterface (const TUID iid, void** obj)
{
    if (sameId (iid, Vst::IParameterChanges::iid) || sameId (iid, FUnknown::iid))
    {
        *obj = static_cast<Vst::IParameterChanges*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API ParameterChanges::Queue::getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& v)
{
    // The queue holds a single point, so index 0 is the only valid one.
    if (index != 0)
        return kResultFalse;

    sampleOffset = 0;
    v = value;
    return kResultOk;
}

tresult PLUGIN_API ParameterChanges::Queue::queryInterface (const TUID iid, void** obj)
{
    if (sameId (iid, Vst::IParamValueQueue::iid) || sameId (iid, FUnknown::iid))
    {
        *obj = static_cast<Vst::IParamValueQueue*> (this);
        return kResultOk;
    }

    *obj = nullptr;
    return kNoInterface;
}

std::string toAscii (const Vst::TChar* text)
{
    std::string result;
    // Needs a null-terminated string. Each unit outside ASCII becomes one '?', so a surrogate pair
    // yields two.
    for (; *text != 0; ++text)
        result += (*text < 0x80) ? static_cast<char> (*text) : '?';
    return result;
}

// For fixed-size character fields: stops at the terminator or at maxLength, so a field filled to
// its last byte is still read within bounds.
std::string toAscii (const char8* text, size_t maxLength) { return std::string (text, strnlen (text, maxLength)); }
} // namespace probe
