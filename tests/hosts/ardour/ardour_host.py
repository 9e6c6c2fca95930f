"""Ardour 7 driven without a screen: sessions made and edited with its Lua
interpreter (None/dummy backend), regions written into the session file, and
bounces made with its export tool. Each run keeps everything - the private
configuration, plug-in caches and sessions - inside one work folder."""

import os
import shutil
import signal
import subprocess
import xml.etree.ElementTree as ET

SAMPLE_RATE = 48000
SUPERCLOCKS_PER_SAMPLE = 282240000 // SAMPLE_RATE   # Ardour 7 stores audio time in superclocks


class HostFailure(Exception):
    pass


class Ardour:
    def __init__(self, work, lv2_bundle, vst3_bundle):
        self.work = os.path.abspath(work)
        home = os.path.join(self.work, "home")
        for sub in ("home", "config", "cache"):
            os.makedirs(os.path.join(self.work, sub), exist_ok=True)
        # Ardour looks for VST3 bundles in ~/.vst3 and reads what its scanner cached.
        os.makedirs(os.path.join(home, ".vst3"), exist_ok=True)
        link = os.path.join(home, ".vst3", os.path.basename(vst3_bundle))
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.path.abspath(vst3_bundle), link)
        # lilv needs the LV2 core description to know a plug-in's class (Ardour files
        # plug-ins by it); it comes alone, so no other installed plug-in is found.
        lv2_core_bundles = os.path.join(self.work, "lv2-core")
        os.makedirs(lv2_core_bundles, exist_ok=True)
        core = os.path.join(lv2_core_bundles, "core.lv2")
        if not os.path.lexists(core):
            os.symlink("/usr/lib/lv2/core.lv2", core)
        write_configuration(os.path.join(self.work, "config", "ardour7"))
        self.env = dict(os.environ,
                        HOME=home,
                        XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                        XDG_CACHE_HOME=os.path.join(self.work, "cache"),
                        LV2_PATH=os.path.dirname(os.path.abspath(lv2_bundle)) + ":" + lv2_core_bundles)
        self.plugin_module_names = ("libSORNAVE.so", "SORNAVE.so")
        scanner_env = dict(self.env, LD_LIBRARY_PATH="/usr/lib/ardour7")
        subprocess.run(["/usr/lib/ardour7/ardour-vst3-scanner", "-f", "-q", link], env=scanner_env,
                       check=True, timeout=60, stdout=subprocess.DEVNULL)

    def run_lua(self, script, name):
        path = os.path.join(self.work, name + ".lua")
        with open(path, "w") as f:
            f.write(LUA_PRELUDE + script)
        result = subprocess.run(["ardour7-lua", path], env=self.env, capture_output=True, text=True,
                                timeout=120)
        output = result.stdout + result.stderr
        with open(os.path.join(self.work, name + ".log"), "w") as f:
            f.write(output)
        if result.returncode != 0 or "Error:" in output or "LUA-OK" not in output:
            raise HostFailure("Lua script %s failed (exit %d):\n%s" % (name, result.returncode, tail(output)))
        return output

    def new_session(self, folder, master_channels):
        path = os.path.join(self.work, folder)
        shutil.rmtree(path, ignore_errors=True)
        subprocess.run(["ardour7-new_session", "-m", str(master_channels), "-s", str(SAMPLE_RATE), path, folder],
                       env=self.env, check=True, timeout=60, capture_output=True)
        return Session(path, folder)

    def export(self, session, output, attempts=4, seconds=90):
        """Bounces the session's range to a 32-bit float WAV. Ardour 7.3's export
        tool now and then aborts, or hangs, while tearing down, with or without
        plug-ins: such a run is repeated, unless the thread that crashed was inside
        the plug-in, which fails at once. A run still going after `seconds` is
        interrupted (under gdb, which then prints every thread) and repeated."""
        command = ["/usr/lib/ardour7/utils/ardour7-export", "-b", "float", "-o", output, session.path, session.name]
        env = dict(self.env, LD_LIBRARY_PATH="/usr/lib/ardour7", ARDOUR_DATA_PATH="/usr/share/ardour7",
                   ARDOUR_CONFIG_PATH="/etc/ardour7", ARDOUR_DLL_PATH="/usr/lib/ardour7",
                   VAMP_PATH="/usr/lib/ardour7/vamp", GTK_PATH="/etc/ardour7:/usr/lib/ardour7")
        gdb = shutil.which("gdb")
        log = []
        for attempt in range(1, attempts + 1):
            if os.path.exists(output):
                os.remove(output)
            if gdb:
                # The crashing thread's stack first, then every thread's (for a hang).
                run = [gdb, "-q", "-nx", "-batch", "-ex", "set pagination off", "-ex", "set confirm off",
                       "-ex", "handle SIGPIPE nostop noprint", "-ex", "run", "-ex", "bt",
                       "-ex", "echo ALL-THREADS\\n", "-ex", "thread apply all bt", "--args"] + command
            else:
                run = command
            process = subprocess.Popen(run, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            hung = False
            try:
                text, _ = process.communicate(timeout=seconds)
            except subprocess.TimeoutExpired:
                hung = True
                process.send_signal(signal.SIGINT)      # gdb stops the program and prints its threads
                try:
                    text, _ = process.communicate(timeout=30)
                except subprocess.TimeoutExpired:
                    process.kill()
                    text, _ = process.communicate()
            log.append("--- attempt %d%s ---\n%s" % (attempt, " (hung)" if hung else "", text))
            with open(output + ".log", "w") as f:
                f.write("\n".join(log))
            if hung:
                continue
            if self._died_by_signal(process, text, bool(gdb)):
                crashed = text[text.find("received signal"):]
                crashed = crashed[:crashed.find("ALL-THREADS")] if "ALL-THREADS" in crashed else crashed
                if any(name in crashed for name in self.plugin_module_names):
                    raise HostFailure("export crashed inside the plug-in:\n" + tail(crashed, 60))
                continue
            if exited_normally(process, text, bool(gdb)) and os.path.exists(output):
                return attempt
            raise HostFailure("export failed:\n" + tail(text))
        raise HostFailure("export died or hung %d times (log: %s.log):\n%s" % (attempts, output, tail(log[-1])))

    @staticmethod
    def _died_by_signal(result, text, under_gdb):
        if under_gdb:
            return "received signal" in text
        return result.returncode < 0 or result.returncode >= 128


# Ardour adds its vari-speed resampler's latency (16 samples) to a port's latency
# once the backend has reported the port connected to one outside Ardour. The
# dummy backend reports connections a cycle or more after they are made, and the
# export tool starts bouncing as soon as the session is loaded: the bounce's
# alignment (read once, when the export is set up) and the tracks' offsets
# (recomputed when Ardour next reorders its graph) may then disagree by those 16
# samples, and the bounce comes out 16 samples early or late. Without the resampler no such term exists.
# The suite plays at the session's rate, so it has no use for vari-speed.
RC_CONFIGURATION = """<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="port-resampler-quality" value="0"/>
  </Config>
</Ardour>
"""


def write_configuration(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "config"), "w") as f:
        f.write(RC_CONFIGURATION)


def exited_normally(result, text, under_gdb):
    if under_gdb:
        return "exited normally" in text
    return result.returncode == 0


def tail(text, lines=40):
    return "\n".join(text.splitlines()[-lines:])


class Session:
    """A session folder and the XML of its .ardour file."""

    def __init__(self, path, name):
        self.path = path
        self.name = name

    @property
    def file(self):
        return os.path.join(self.path, self.name + ".ardour")

    def load(self):
        return ET.parse(self.file)

    def place_audio(self, track_name, channel_files, length):
        """Puts one region at the start of the track's playlist, made of one
        mono file per channel, and makes it the session range. Ardour's Lua
        tool has no import, so this writes what an import would have written."""
        tree = self.load()
        root = tree.getroot()
        counter = int(root.get("id-counter"))

        def new_id():
            nonlocal counter
            counter += 1
            return str(counter)

        audio_dir = os.path.join(self.path, "interchange", self.name, "audiofiles")
        os.makedirs(audio_dir, exist_ok=True)
        sources = root.find("Sources")
        source_ids = []
        for channel, file in enumerate(channel_files):
            base = "%s-%d.wav" % (track_name, channel)
            shutil.copyfile(file, os.path.join(audio_dir, base))
            source_id = new_id()
            ET.SubElement(sources, "Source", {"name": base, "type": "audio", "flags": "", "id": source_id,
                                              "captured-for": track_name, "channel": "0", "origin": "",
                                              "gain": "1"})
            source_ids.append(source_id)

        route = next(r for r in root.find("Routes").findall("Route") if r.get("name") == track_name)
        playlist = next(p for p in root.find("Playlists").findall("Playlist") if p.get("id") == route.get("audio-playlist"))
        # Lengths are durations measured from a position: "<length>@<position>".
        clock = "a%d" % (length * SUPERCLOCKS_PER_SAMPLE)
        region = {"name": track_name + ".1", "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0",
                  "automatic": "0", "whole-file": "0", "import": "0", "external": "0", "sync-marked": "0",
                  "left-of-split": "0", "right-of-split": "0", "hidden": "0", "position-locked": "0",
                  "valid-transients": "0", "start": "a0", "length": clock + "@a0", "position": "a0",
                  "sync-position": "a0", "ancestral-start": "a0", "ancestral-length": "a0@a0", "stretch": "1",
                  "shift": "1", "layering-index": "0", "envelope-active": "0", "default-fade-in": "0",
                  "default-fade-out": "0", "fade-in-active": "0", "fade-out-active": "0",
                  "scale-amplitude": "1", "id": new_id(), "type": "audio", "first-edit": "nothing",
                  "channels": str(len(source_ids))}
        for channel, source_id in enumerate(source_ids):
            region["source-%d" % channel] = source_id
            region["master-source-%d" % channel] = source_id
        ET.SubElement(playlist, "Region", region)

        locations = root.find("Locations")
        for old in list(locations):
            if "IsSessionRange" in old.get("flags", ""):
                locations.remove(old)
        ET.SubElement(locations, "Location", {"id": new_id(), "name": "session", "start": "a0", "end": clock,
                                              "flags": "IsSessionRange", "locked": "0", "timestamp": "0",
                                              "cue": "0"})
        root.set("id-counter", str(counter + 1))
        tree.write(self.file, encoding="UTF-8", xml_declaration=True)


LUA_PRELUDE = """
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:start(false)
function open(folder, name)
    local s = load_session(folder, name)
    assert(s, "cannot load " .. folder)
    return s
end
function track_named(s, name)
    local r = s:route_by_name(name)
    assert(not r:isnil(), "no track " .. name)
    return r:to_track()
end
function plugin_on(route)
    local p = route:nth_plugin(0)
    assert(not p:isnil(), "no plug-in on " .. route:name())
    return p
end
-- Properties of LV2 plug-ins and every setting reach the plug-in over a few cycles
-- (40 cycles, under a second of the dummy backend's real time).
function let_settle(s)
    assert(ARDOUR.LuaAPI.wait_for_process_callback(40, 10000), "the engine does not run")
end
"""
