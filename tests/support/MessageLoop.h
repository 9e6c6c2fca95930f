#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// Defined by juce_events on every platform; it is what JUCE's own dispatch loop calls.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace sornave::test
{
/** Delivers what has already been posted to the message thread. */
inline void dispatchPendingMessages (int limit = 10000)
{
    for (int i = 0; i < limit && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {}
}

/** Runs the message loop for about the given time, or until the condition holds. */
template <typename Condition>
inline bool runMessageLoopUntil (Condition&& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}
} // namespace sornave::test
