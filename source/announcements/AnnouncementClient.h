#pragma once

// The announcement client: the processor's fetchAnnouncements and
// trackAnnouncement (defined in AnnouncementClient.cpp) and its free functions.
#include "announcements/AnnouncementReply.h"
#include "announcements/AnnouncementService.h"
#include "announcements/DeviceFingerprint.h"
