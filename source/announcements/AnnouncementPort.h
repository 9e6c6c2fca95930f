#pragma once

#include "engine/Announcement.h"

#include <functional>
#include <vector>

namespace sornave
{
/** The window's way to the plug-in instance's announcement client. Both calls
    check a weak reference to the instance first, so a call still queued when
    the instance is deleted does nothing. */
struct AnnouncementPort
{
    /** Runs the instance's fetch and returns its list, or null once the instance is gone. */
    std::function<const std::vector<Announcement>*()> fetch;

    /** Reports an event for an announcement; nothing once the instance is gone. */
    std::function<void (const juce::String& announcementId, const juce::String& action)> track;
};

/** A port onto any instance with fetchAnnouncements(), trackAnnouncement(id, action),
    a public `announcements` list and a juce::WeakReference master. */
template <typename Instance>
AnnouncementPort makeAnnouncementPort (Instance& instance)
{
    const juce::WeakReference<Instance> weakInstance (&instance);

    AnnouncementPort port;

    port.fetch = [weakInstance]() -> const std::vector<Announcement>* {
        auto* alive = weakInstance.get();

        if (alive == nullptr)
            return nullptr;

        alive->fetchAnnouncements();
        return &alive->announcements;
    };

    port.track = [weakInstance] (const juce::String& announcementId, const juce::String& action) {
        if (auto* alive = weakInstance.get())
            alive->trackAnnouncement (announcementId, action);
    };

    return port;
}
} // namespace sornave
