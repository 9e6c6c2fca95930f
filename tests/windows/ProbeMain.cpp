// A VST3 host in miniature for the Windows module: it loads the module, checks
// the file and the factory, and drives instances the way hosts do. One line per
// check; the exit code is 0 only when every check passed.
//
// usage: sornave_vst3_probe <path of SORNAVE.vst3 module>

#include "FactoryChecks.h"
#include "InstanceChecks.h"
#include "ModuleInspection.h"
#include "ProbeHost.h"
#include "ProbeReport.h"

#include <windows.h>

#include <cstdio>
#include <string>

using namespace Steinberg;

namespace
{
/** Wine runs us with Unix paths; Windows wants its own. */
std::wstring windowsPath (const std::string& path)
{
    std::wstring result (path.begin(), path.end());
    if (! result.empty() && result.front() == L'/')
        result = L"Z:" + result;
    for (auto& c : result)
        if (c == L'/')
            c = L'\\';
    return result;
}

using ModuleEntry = bool (*)();
using FactoryEntry = IPluginFactory*(PLUGIN_API*) ();

void runChecks (probe::Report& report, const std::wstring& modulePath)
{
    const auto module = LoadLibraryW (modulePath.c_str());
    if (! report.check (module != nullptr, "module loads", "error " + std::to_string (module ? 0 : GetLastError())))
        return;

    probe::checkModuleImage (report, module, modulePath);

    const auto initDll = reinterpret_cast<ModuleEntry> (reinterpret_cast<void*> (GetProcAddress (module, "InitDll")));
    const auto exitDll = reinterpret_cast<ModuleEntry> (reinterpret_cast<void*> (GetProcAddress (module, "ExitDll")));
    const auto getFactory =
        reinterpret_cast<FactoryEntry> (reinterpret_cast<void*> (GetProcAddress (module, "GetPluginFactory")));

    if (report.check (initDll != nullptr && exitDll != nullptr && getFactory != nullptr, "entry points resolve")
        && report.check (initDll(), "InitDll succeeds"))
    {
        {
            probe::HostApplication host;
            probe::Owned<IPluginFactory> factory (getFactory());
            if (report.check (bool (factory), "GetPluginFactory returns a factory"))
            {
                probe::checkFactory (report, *factory);

                if (auto factory3 = probe::queryFrom<IPluginFactory3> (factory.get()))
                    report.equal (factory3->setHostContext (&host), kResultTrue, "factory takes the host context");

                probe::checkInstances (report, *factory, host);
            }
        }

        report.check (exitDll(), "ExitDll succeeds");
    }

    report.check (FreeLibrary (module) != 0, "module unloads");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <SORNAVE.vst3 module>\n", argv[0]);
        return 2;
    }

    probe::Report report;
    runChecks (report, windowsPath (argv[1]));

    std::printf ("\n%d checks, %d failed, %d skipped\n", report.checks(), report.failures(), report.skips());
    return report.failures() > 0 ? 1 : 0;
}
