#pragma once

#include "ProbeHost.h"
#include "ProbeReport.h"

namespace probe
{
/** Creates plug-in instances as a host does and checks what it sees of them:
    buses, parameters, audio, saved state and the editor. */
void checkInstances (Report& report, Steinberg::IPluginFactory& factory, HostApplication& host);
} // namespace probe
