/*
 * Declares the objects a small VST3 host needs to talk to a plug-in, and the helpers that hold and
 * read what the plug-in returns. HostApplication, MemoryStream and ParameterChanges are passed to
 * the plug-in as interfaces; their addRef and release do nothing, so the code that creates them
 * must keep them alive while the plug-in may use them. Owned works the other way round, holding
 * one reference to an object the plug-in supplied and releasing it at the end of the scope.
 * queryFrom builds on it to ask an object for a further interface.
 */
#pragma once

#include "Vst3Interfaces.h"

#include <string>
#include <vector>

namespace probe
{
/** The host context handed to the factory and to each instance. It creates
    nothing: the probe connects component and controller directly. Lives for
    the whole run, so reference counting is a formality. */
class HostApplication final : public Steinberg::Vst::IHostApplication
{
public:
    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    // A constant count: release does not delete the object, which may therefore live on the stack.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

/** A growable in-memory stream, as hosts use for the state a project stores. */
class MemoryStream final : public Steinberg::IBStream
{
public:
    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesRead) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes,
                                         Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    // Refers to the live buffer, so a later write changes what the caller sees; take a copy to
    // compare two states.
    const std::vector<char>& bytes() const noexcept { return data; }
    // Reading and writing share one position, so a stream that was just written must be rewound
    // before its content can be read back.
    void rewind() noexcept { position = 0; }

private:
    std::vector<char> data;
    // May lie beyond data.size() after a seek; read and write handle that case.
    size_t position = 0;
};

/** Parameter changes for one block, as a host sends them with the audio: one
    value per parameter, at the block's first sample. */
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    void set (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value);

    Steinberg::int32 PLUGIN_API getParameterCount() override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    // One parameter's change, fixed to a single point at sample offset 0. addPoint refuses because
    // the value is set on construction and the queue cannot grow.
    class Queue final : public Steinberg::Vst::IParamValueQueue
    {
    public:
        Queue (Steinberg::Vst::ParamID i, Steinberg::Vst::ParamValue v)
            : id (i),
              value (v)
        {}

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                                Steinberg::Vst::ParamValue& v) override;
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue,
                                                Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }

    private:
        Steinberg::Vst::ParamID id;
        Steinberg::Vst::ParamValue value;
    };

    // Stored by value; getParameterData returns pointers to these elements, which stay valid only
    // until the next set or the end of this object.
    std::vector<Queue> queues;
};

/** VST3 strings are UTF-16; everything the probe compares is ASCII. */
std::string toAscii (const Steinberg::Vst::TChar* text);
std::string toAscii (const Steinberg::char8* text, size_t maxLength);

/** Releases a COM-style object when it goes out of scope. */
template <typename Interface>
class Owned
{
public:
    Owned() = default;
    // Takes over a reference the caller already holds and does not call addRef, so the pointer
    // must not be released elsewhere as well.
    explicit Owned (Interface* p)
        : object (p)
    {}
    ~Owned() { reset(); }

    // A copy would release the same reference twice; ownership can only be moved.
    Owned (const Owned&) = delete;
    Owned& operator= (const Owned&) = delete;
    Owned (Owned&& other) noexcept
        : object (other.object)
    {
        // The source must let go, or both destructors would release the one reference.
        other.object = nullptr;
    }
    Owned& operator= (Owned&& other) noexcept
    {
        // Without this test, moving an object onto itself would release its reference and leave it
        // empty.
        if (this != &other)
        {
            reset();
            object = other.object;
            other.object = nullptr;
        }
        return *this;
    }

    // Gives up the reference, if there is one, and ends up null, so a repeated call does nothing.
    void reset()
    {
        if (object != nullptr)
            object->release();
        object = nullptr;
    }

    /** For out-parameters of createInstance and queryInterface. */
    void** put()
    {
        // The callee overwrites the pointer, so a reference still held here would be lost without
        // being released.
        reset();
        return reinterpret_cast<void**> (&object);
    }

    // Lends the pointer without adding a reference; it must not be used after this owner has reset
    // or gone out of scope.
    Interface* get() const noexcept { return object; }
    Interface* operator->() const noexcept { return object; }
    // The owner must not be empty; test it with the bool conversion first.
    Interface& operator*() const noexcept { return *object; }
    explicit operator bool() const noexcept { return object != nullptr; }

private:
    Interface* object = nullptr;
};

// Asks source for another interface and returns it with its own reference, separate from the one
// held on source. The result is empty when source is null or the query fails, so callers can test
// it directly in an if statement.
template <typename Interface>
Owned<Interface> queryFrom (Steinberg::FUnknown* source)
{
    Owned<Interface> result;
    if (source != nullptr && source->queryInterface (Interface::iid, result.put()) != Steinberg::kResultOk)
        result.reset();
    return result;
}
} // namespace probe
