#pragma once

#include "ProbeReport.h"
#include "Vst3Interfaces.h"

namespace probe
{
/** The plug-in's two class IDs, in the byte order the Windows module uses. */
struct ClassIds
{
    static const Steinberg::TUID component;
    static const Steinberg::TUID controller;
};

/** What a host's scan reads from the factory: its information and the two
    class descriptions, in all three factory versions. */
void checkFactory (Report& report, Steinberg::IPluginFactory& factory);
} // namespace probe
