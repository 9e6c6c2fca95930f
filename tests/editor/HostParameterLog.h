#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <utility>
#include <vector>

namespace editortest
{
//==============================================================================
/** Records what the host would see of the parameters, in order. */
struct HostParameterLog : juce::AudioProcessorListener
{
    enum class Kind
    {
        begin,
        change,
        end
    };
    struct Event
    {
        Kind kind;
        int index;
        float value;
    };

    explicit HostParameterLog (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~HostParameterLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        changes.push_back ({ index, value });
        events.push_back ({ Kind::change, index, value });
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        ++gestureBegins;
        events.push_back ({ Kind::begin, index, 0.0f });
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        ++gestureEnds;
        events.push_back ({ Kind::end, index, 0.0f });
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    /** What one parameter saw, in order, with each run of changes written once:
        "begin change end" for one gesture around a drag. */
    std::string shapeOf (int index) const
    {
        std::string shape;
        const char* last = nullptr;

        for (const auto& e : events)
        {
            if (e.index != index)
                continue;

            const char* word = e.kind == Kind::begin ? "begin" : (e.kind == Kind::change ? "change" : "end");

            if (word == last && e.kind == Kind::change)
                continue;

            shape += (shape.empty() ? "" : " ") + std::string (word);
            last = word;
        }

        return shape;
    }

    std::string shapeOf (const juce::String& idOrName) const { return shapeOf (indexOf (idOrName)); }

    /** The last value reported for a parameter, or -1 when none was. */
    float lastValueOf (const juce::String& idOrName) const
    {
        const auto index = indexOf (idOrName);
        float value = -1.0f;

        for (const auto& e : events)
            if (e.index == index && e.kind == Kind::change)
                value = e.value;

        return value;
    }

    /** The index of the parameter with this ID, or of the one with this name
        when none has it (a hosted plug-in's parameters are known by name). */
    int indexOf (const juce::String& idOrName) const
    {
        for (auto* p : processor.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
                withId != nullptr && withId->paramID == idOrName)
                return p->getParameterIndex();

        for (auto* p : processor.getParameters())
            if (p->getName (100) == idOrName)
                return p->getParameterIndex();

        return -1;
    }

    juce::AudioProcessor& processor;
    std::vector<std::pair<int, float>> changes;
    std::vector<Event> events;
    int gestureBegins = 0;
    int gestureEnds = 0;
};
} // namespace editortest
