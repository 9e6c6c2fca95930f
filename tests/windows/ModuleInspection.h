#pragma once

#include "ProbeReport.h"

#include <windows.h>

#include <string>

namespace probe
{
/** What the loader and a host's scanner read from the module file itself:
    machine type, imports, exports and the version resource. */
void checkModuleImage (Report& report, HMODULE module, const std::wstring& modulePath);
} // namespace probe
