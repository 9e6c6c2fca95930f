#include "announcements/AnnouncementClient.h"

#include "engine/SornaveAudioProcessor.h"

// The processor's announcement operations always use the build-time address;
// only the lower-level entries take another one.
void SornaveAudioProcessor::fetchAnnouncements()
{
    sornave::fetchAnnouncementsFrom (sornave::AnnouncementService::production(), announcements,
                                     lastAnnouncementFetchMs);
}

void SornaveAudioProcessor::trackAnnouncement (const juce::String& announcementId, const juce::String& action)
{
    sornave::sendAnnouncementEvent (sornave::AnnouncementService::production(), announcementId, action);
}
