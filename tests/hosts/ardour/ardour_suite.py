#!/usr/bin/env python3
"""The plug-in in Ardour 7, the way a user meets it: sessions with a mono and a
stereo track (strict I/O, as Ardour's editor makes new tracks) playing a spoken
phrase, the VST3 and the LV2 from the build folder inserted, bounced with
Ardour's export tool and compared with the input and with sornave-render.

  ardour_suite.py prepare WORK --lv2 BUNDLE --vst3-module MODULE --render PROGRAM
      builds every session, bounces them and writes WORK/results.json
  ardour_suite.py check WORK NAME
      judges one check from those results (exit status 0 = holds)
  ardour_suite.py checks
      lists the check names
"""

import argparse
import array
import base64
import json
import math
import os
import re
import shutil
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True   # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ardour_host import Ardour, HostFailure, SAMPLE_RATE  # noqa: E402

BLOCK = 1024              # the export tool's cycle at 48 kHz
LOOKAHEAD = 240           # 5 ms at 48 kHz
MATCH_TOLERANCE = 1e-4
FORMATS = {
    "lv2": {"type": "LV2", "id": "https://tolbard-audio.invalid/plugins/sornave"},
    "vst3": {"type": "VST3", "id": "ABCDEF019182FAEB546C626453524E56"},
}
PUSH_DB = 10.0            # against the default 4 dB: 6 dB louder
RELOAD_PUSH_DB = 7.0
# Ardour's export tool has bounced sessions off in time through no fault of the
# plug-in (by its port resampler's latency, which the suite turns off: see
# RC_CONFIGURATION in ardour_host). Should a host fault of that kind come back, one
# bounce per format that is off in time is made once more, both are kept, and the
# re-bounce is reported on a RE-BOUNCED line, which the test command prints. A
# bounce in time that sounds wrong, a second bounce off in time and a re-bounce
# that is off again all fail: a fault of the plug-in shows every time.
REBOUNCES_PER_FORMAT = 1

# ---------------------------------------------------------------------------
# Audio


def read_audio(path):
    """Interleaved float samples and the channel count, through sox."""
    channels = int(subprocess.run(["soxi", "-c", path], capture_output=True, text=True, check=True).stdout)
    raw = subprocess.run(["sox", path, "-t", "f32", "-"], capture_output=True, check=True).stdout
    samples = array.array("f")
    samples.frombytes(raw)
    return samples, channels


def channel(samples, channels, index):
    return samples[index::channels]


def max_difference(a, b):
    n = min(len(a), len(b))
    if n == 0 or len(a) != len(b):
        return float("inf")
    return max(abs(a[i] - b[i]) for i in range(n))


def rms_db(samples):
    if not samples:
        return -300.0
    energy = sum(v * v for v in samples) / len(samples)
    return 10.0 * math.log10(energy) if energy > 0 else -300.0


def best_lag(signal, reference, reach=600, span=4800):
    """The shift of `signal` against `reference` with the largest correlation,
    measured over the loudest stretch of the reference."""
    n = min(len(signal), len(reference))
    starts = range(reach, n - reach - span, span)
    start = max(starts, key=lambda s: sum(v * v for v in reference[s:s + span:16]))
    window = range(start, start + span, 3)
    best = (0, -float("inf"))
    for lag in range(-reach, reach + 1):
        c = sum(signal[k + lag] * reference[k] for k in window)
        if c > best[1]:
            best = (lag, c)
    return best[0]


def speak(work):
    """A spoken take of three phrases 16 dB apart, with pauses, as 48 kHz mono
    and as stereo (the right channel 6 dB below the left)."""
    phrases = [(-24.0, "en-us", "Hello, and welcome. This phrase sits at an ordinary speaking level."),
               (-40.0, "en-us+f3", "Now I step back and speak a good deal more quietly."),
               (-28.0, "en-us", "And to close, a clear voice again, close to the microphone.")]
    pieces = []
    for i, (level, voice, words) in enumerate(phrases):
        raw, trimmed = os.path.join(work, "raw%d.wav" % i), os.path.join(work, "phrase%d.wav" % i)
        subprocess.run(["espeak-ng", "-v", voice, "-s", "160", "-w", raw, words], check=True)
        subprocess.run(["sox", raw, "-b", "24", trimmed, "silence", "1", "0.02", "-50d", "reverse", "silence", "1",
                        "0.02", "-50d", "reverse", "rate", "-v", str(SAMPLE_RATE), "norm", str(level + 12)], check=True)
        pieces.append(trimmed)
    pause = os.path.join(work, "pause.wav")
    subprocess.run(["sox", "-n", "-r", str(SAMPLE_RATE), "-b", "24", "-c", "1", pause, "trim", "0", "0.6"], check=True)
    mono = os.path.join(work, "speech-mono.wav")
    sequence = [pause]
    for piece in pieces:
        sequence += [piece, pause]
    subprocess.run(["sox"] + sequence + ["-b", "24", mono], check=True)
    quieter = os.path.join(work, "speech-right.wav")
    subprocess.run(["sox", mono, "-b", "24", quieter, "vol", "0.5"], check=True)
    stereo = os.path.join(work, "speech-stereo.wav")
    subprocess.run(["sox", "-M", mono, quieter, "-b", "24", stereo], check=True)
    length = int(subprocess.run(["soxi", "-s", mono], capture_output=True, text=True, check=True).stdout)
    return {"mono": [mono], "stereo": [mono, quieter], "stereo_file": stereo, "length": length}


class Renderer:
    """sornave-render at the export tool's block size. Ardour's export does not
    start on a block boundary of the file: its first cycle is cut where each route
    starts to roll, the track's offset being the plug-in's latency plus the
    output's (528 samples before the file here). So renders are also made with the
    input delayed by a lead-in of silence, and the lead-in that lines the blocks up
    is found by comparison (cached per option set)."""

    def __init__(self, program, work):
        self.program = program
        self.work = os.path.join(work, "renders")
        os.makedirs(self.work, exist_ok=True)
        self.cache = {}
        self.matched = []

    def render(self, source, options, lead_in):
        key = (source, tuple(options), lead_in)
        if key in self.cache:
            return self.cache[key]
        name = "r%d" % len(self.cache)
        padded = source
        if lead_in:
            silence = os.path.join(self.work, name + "-lead.wav")
            channels = subprocess.run(["soxi", "-c", source], capture_output=True, text=True, check=True).stdout.strip()
            subprocess.run(["sox", "-n", "-r", str(SAMPLE_RATE), "-b", "24", "-c", channels, silence, "trim", "0",
                            "%ds" % lead_in], check=True)
            padded = os.path.join(self.work, name + "-in.wav")
            subprocess.run(["sox", silence, source, padded], check=True)
        out = os.path.join(self.work, name + ".wav")
        subprocess.run([self.program, padded, out, "--block", str(BLOCK), "-q", "-f"] + options, check=True)
        samples, channels = read_audio(out)
        result = samples[lead_in * channels:]
        self.cache[key] = result
        return result

    def closest(self, exported, source, options):
        """The render nearest to the export over every lead-in on an 8-sample grid,
        trying first the lead-in that matched before: the grid is the host's."""
        coarse = range(0, len(exported), 37)
        candidates = self.matched + [lead_in for lead_in in range(0, BLOCK, 8) if lead_in not in self.matched]
        best = None
        for lead_in in candidates:
            rendered = self.render(source, options, lead_in)
            if len(rendered) != len(exported):
                continue
            error = max(abs(exported[i] - rendered[i]) for i in coarse)
            if best is None or error < best[1]:
                best = (lead_in, error)
            if error <= MATCH_TOLERANCE:
                break
        found = {"lead_in": best[0], "max_difference": max_difference(exported, self.render(source, options, best[0]))}
        if found["max_difference"] <= MATCH_TOLERANCE and best[0] not in self.matched:
            self.matched.append(best[0])
        return found


# ---------------------------------------------------------------------------
# Sessions

# One load of a session per step: it is opened, edited and saved once.
OPEN_LUA = """
do
local s = open("{path}", "{name}")
"""

# Ardour connects a new track's output to the master bus over the next cycles:
# wait for it, or a session saved at once keeps an unconnected (silent) track.
TRACK_LUA = """
local t = s:new_audio_track({channels}, {channels}, nil, 1, "Voice", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
t:set_strict_io(true)
local function outputs_connected()
    for i = 0, {channels} - 1 do
        if not t:output():nth(i):connected() then return false end
    end
    return true
end
for i = 1, 200 do
    if outputs_connected() then break end
    ARDOUR.LuaAPI.wait_for_process_callback(1, 100)
end
assert(outputs_connected(), "the new track's outputs are not connected")
"""

PLUGIN_LUA = """
local t = track_named(s, "Voice")
local p = ARDOUR.LuaAPI.new_plugin(s, "{plugin}", ARDOUR.PluginType.{ptype}, "")
assert(not p:isnil(), "no plug-in {plugin}")
assert(t:add_processor_by_index(p, 0, nil, true) == 0, "cannot insert the plug-in")
{extra}
let_settle(s)
local pi = p:to_insert()
print(string.format("RESULT {case} latency %d %d %d", p:signal_latency(), t:signal_latency(), s:worst_route_latency()))
print(string.format("RESULT {case} streams %d %d %s", pi:input_streams():n_audio(), pi:output_streams():n_audio(), tostring(t:strict_io())))
for info in ARDOUR.LuaAPI.list_plugins():iter() do
    if info.unique_id == "{plugin}" then print(string.format("RESULT {case} category %s", info.category)) end
end
"""

# Nothing of a session may outlive it: its objects are let go before it closes.
SAVE_LUA = """
s:save_state("", false, false, false, false, false)
t, p, pi = nil, nil, nil
end
collectgarbage()
close_session()
"""

SET_PUSH_LUA = """
do
    local c = control_named(p, "push")
    assert(c, "no Push control")
    c:set_value({value}, PBD.GroupControlDisposition.NoGroup)
end
"""

# An export plays the session through the plug-in once, as playing it would; the
# fresh instance learns its target on the way, and the session is saved after it.
LEARNING_PASS_LUA = """
do
    local e = s:simple_export()
    assert(e:check_outputs(), "no outputs to export")
    e:set_folder("{folder}")
    e:set_name("learning-pass")
    assert(e:run_export(), "learning pass failed")
end
"""

LUA_HELPERS = """
-- The plug-in's Push control: "Push" on the VST3 (0..1), the push property on the LV2 (dB).
function control_named(p, suffix)
    local a = p:to_automatable()
    for param in a:all_automatable_params():iter() do
        local c = a:automation_control(param, false)
        if not c:isnil() and string.lower(c:name()):sub(-#suffix) == suffix then return c end
    end
    return nil
end
"""


def push_value(fmt, db):
    # VST3 parameters are set on their normalised scale (-6..12 dB), LV2 properties in dB.
    return db if fmt == "lv2" else (db + 6.0) / 18.0


JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text):
    """JUCE's MemoryBlock text form: "<size>.<6-bit digits, least significant first>"."""
    size, _, digits = text.partition(".")
    value = 0
    for i, digit in enumerate(digits):
        value |= JUCE_BASE64.index(digit) << (6 * i)
    return (value & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def saved_state(session):
    """The target and Push in the plug-in's saved state: the VST3 chunk (base64) in the
    session file, or the LV2 state string (JUCE's text form) in its state folder."""
    blobs = [base64.b64decode(chunk) for chunk in re.findall(r"<chunk>([^<]+)</chunk>", open(session.file).read())]
    # The session names the state folder of its last save.
    states = [os.path.join(session.path, "plugins", plugin_id, folder, "state.ttl")
              for plugin_id, folder in re.findall(r'<Processor id="([0-9]+)"[^>]*type="lv2"[\s\S]*?state-dir="([^"]+)"',
                                                  open(session.file).read())]
    for state in states:
        blobs += [juce_base64_decode(text) for text in re.findall(r'"([0-9]+\.[.A-Za-z0-9+]+)"', open(state).read())]
    for blob in blobs:
        target = re.search(rb'referenceDb="(-?[0-9.]+)"', blob)
        push = re.search(rb'<PARAM id="push" value="(-?[0-9.]+)"', blob)
        if target and push:
            return float(target.group(1)), float(push.group(1))
    raise HostFailure("no saved plug-in state in " + session.path)


def prepare(args):
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    started = time.time()
    speech = speak(work)
    results = {"length": speech["length"], "formats": {fmt: {"errors": []} for fmt in FORMATS}}

    # The two formats run side by side, each in an Ardour setup of its own.
    def run(fmt):
        result = results["formats"][fmt]
        try:
            bundle = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(args.vst3_module))))
            ardour = Ardour(os.path.join(work, "ardour-" + fmt), args.lv2, bundle)
            prepare_format(ardour, Renderer(args.render, os.path.join(work, fmt)), speech, fmt, FORMATS[fmt], work, result)
        except (HostFailure, subprocess.CalledProcessError, subprocess.TimeoutExpired, AssertionError, KeyError) as failure:
            result["errors"].append("%s: %s" % (type(failure).__name__, failure))

    threads = [threading.Thread(target=run, args=(fmt,)) for fmt in FORMATS]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()

    results["seconds"] = round(time.time() - started, 1)
    with open(os.path.join(work, "results.json"), "w") as f:
        json.dump(results, f, indent=2)
    print(json.dumps(results, indent=2))
    return 1 if any(r["errors"] for r in results["formats"].values()) else 0


def prepare_format(ardour, renderer, speech, fmt, plugin, work, result):
    clock = time.time()
    timings = result.setdefault("seconds", {})

    def lap(name):
        nonlocal clock
        now = time.time()
        timings[name] = round(now - clock, 1)
        clock = now

    # Per case: channels, what the setup does after inserting the plug-in, and Push in dB.
    cases = {"mono": (1, "", 4.0), "stereo": (2, "", 4.0),
             "push": (1, SET_PUSH_LUA.format(value=push_value(fmt, PUSH_DB)), PUSH_DB),
             "bypass": (1, "p:to_insert():enable(false)", 4.0),
             "reload": (1, SET_PUSH_LUA.format(value=push_value(fmt, RELOAD_PUSH_DB)), RELOAD_PUSH_DB)}
    sessions = {case: ardour.new_session("%s-%s" % (fmt, case), channels) for case, (channels, _, _) in cases.items()}
    lap("sessions")

    def opened(case):
        return OPEN_LUA.format(path=sessions[case].path, name=sessions[case].name)

    def plugin_lua(case):
        return PLUGIN_LUA.format(plugin=plugin["id"], ptype=plugin["type"], extra=cases[case][1], case=case)

    # Tracks everywhere; the plug-in at once except on the reload track, which
    # gets it only once its audio is there, so that it learns from it.
    script = LUA_HELPERS
    for case, (channels, _, _) in cases.items():
        script += opened(case) + TRACK_LUA.format(channels=channels)
        script += (plugin_lua(case) if case != "reload" else "") + SAVE_LUA
    results_from(ardour.run_lua(script + 'print("LUA-OK")\n', fmt + "-setup"), result)
    for case, (channels, _, _) in cases.items():
        sessions[case].place_audio("Voice", speech["mono" if channels == 1 else "stereo"], speech["length"])
    lap("setup")

    learning = LEARNING_PASS_LUA.format(folder=os.path.join(work, fmt + "-learning"))
    script = LUA_HELPERS + opened("reload") + plugin_lua("reload") + learning + SAVE_LUA
    results_from(ardour.run_lua(script + 'print("LUA-OK")\n', fmt + "-learn"), result)
    lap("learning pass")

    for case, session in sessions.items():
        result[case]["saved_target"], result[case]["saved_push"] = saved_state(session)
        exported = os.path.join(work, "%s-%s.wav" % (fmt, case))
        result[case]["export_attempts"] = ardour.export(session, exported)
        result[case]["export"] = exported
    lap("exports")

    inputs = {1: read_audio(speech["mono"][0])[0], 2: read_audio(speech["stereo_file"])[0]}
    sources = {1: speech["mono"][0], 2: speech["stereo_file"]}

    def judge(case, channels, push):
        entry = result[case]
        samples, entry["channels"] = read_audio(entry["export"])
        entry["rms_db"] = rms_db(samples)
        entry["lag"] = best_lag(channel(samples, entry["channels"], 0), channel(inputs[channels], channels, 0))
        if case == "bypass":
            entry["difference_from_input"] = max_difference(samples, inputs[channels])
            return entry["lag"] == 0 and entry["difference_from_input"] <= MATCH_TOLERANCE
        if entry["lag"] != 0:
            # No render lines up with a bounce that is off in time.
            entry["render"] = {"lead_in": None, "max_difference": float("inf")}
            if case == "reload":
                entry["relearned_render"] = entry["render"]
            return False
        # A restored session plays with the target it saved; it does not learn again.
        entry["render"] = renderer.closest(samples, sources[channels],
                                           ["--target", "%.4f" % entry["saved_target"], "--push", str(push)])
        if case == "reload":
            entry["relearned_render"] = renderer.closest(samples, sources[channels], ["--push", str(push)])
        return entry["lag"] == 0 and entry["render"]["max_difference"] <= MATCH_TOLERANCE

    rebounces = 0
    for case, (channels, _, push) in cases.items():
        if judge(case, channels, push) or result[case]["lag"] == 0 or rebounces == REBOUNCES_PER_FORMAT:
            continue
        rebounces += 1
        entry = result[case]
        first = {key: entry[key] for key in ("export", "lag", "render", "difference_from_input", "rms_db") if key in entry}
        entry["export"] = os.path.join(work, "%s-%s-again.wav" % (fmt, case))
        entry["export_attempts"] += ardour.export(sessions[case], entry["export"])
        judge(case, channels, push)
        entry["first_bounce"] = first
        print(rebounce_report(fmt, case, entry), flush=True)
    result["push"]["gain_over_default_db"] = result["push"]["rms_db"] - result["mono"]["rms_db"]
    lap("comparisons")


def timing(lag):
    return "in time" if lag == 0 else "%d samples %s" % (abs(lag), "late" if lag > 0 else "early")


def rebounce_report(fmt, case, entry):
    return "RE-BOUNCED: Ardour %s %s: the first bounce was %s, the second %s (both kept: %s, %s)" % (
        fmt, case, timing(entry["first_bounce"]["lag"]), timing(entry["lag"]),
        os.path.basename(entry["first_bounce"]["export"]), os.path.basename(entry["export"]))


def results_from(output, result):
    for line in output.splitlines():
        if line.startswith("RESULT "):
            _, case, what, *values = line.split()
            result.setdefault(case, {})[what] = values


# ---------------------------------------------------------------------------
# Checks


def check_latency(fmt, r):
    for case in ("mono", "stereo"):
        got = [int(v) for v in r[case]["latency"]]
        assert got == [LOOKAHEAD] * 3, "%s track: latency of plug-in, track, session %s, want %d each" % (case, got, LOOKAHEAD)


def check_mono_strict_io(fmt, r):
    streams = r["mono"]["streams"]
    assert streams[2] == "true", "the mono track was not made with strict I/O"
    assert streams[:2] == ["1", "1"], "plug-in configured %s in / %s out on the mono track" % tuple(streams[:2])
    assert r["mono"]["rms_db"] > -50.0, "the mono track's export is silent (%.1f dBFS RMS)" % r["mono"]["rms_db"]


def check_aligned(fmt, r):
    for case in ("mono", "stereo"):
        assert r[case]["lag"] == 0, "%s export is %s against the input" % (case, timing(r[case]["lag"]))


def assert_compared(entry, case):
    assert entry["render"]["lead_in"] is not None, \
        "%s export is %s against the input, so it was not compared with sornave-render" % (case, timing(entry["lag"]))


def check_matches_render(fmt, r):
    for case in ("mono", "stereo"):
        assert_compared(r[case], case)
        found = r[case]["render"]
        assert found["max_difference"] <= MATCH_TOLERANCE, \
            "%s export differs from sornave-render --block %d --target %.2f (the saved target) by %.2e at best " \
            "(lead-in %d)" % (case, BLOCK, r[case]["saved_target"], found["max_difference"], found["lead_in"])


def check_push(fmt, r):
    assert r["push"]["saved_push"] == PUSH_DB, "Push set to %.1f from Lua, the saved state holds %.1f" % (
        PUSH_DB, r["push"]["saved_push"])
    assert_compared(r["push"], "push")
    gain = r["push"]["gain_over_default_db"]
    assert abs(gain - (PUSH_DB - 4.0)) <= 0.05, "Push %.0f dB made the export %.3f dB louder, want %.1f" % (
        PUSH_DB, gain, PUSH_DB - 4.0)
    found = r["push"]["render"]
    assert found["max_difference"] <= MATCH_TOLERANCE, \
        "export with Push %.0f differs from sornave-render --push %.0f --target %.2f by %.2e" % (
            PUSH_DB, PUSH_DB, r["push"]["saved_target"], found["max_difference"])


def check_reload(fmt, r):
    entry = r["reload"]
    assert_compared(entry, "reload")
    assert entry["saved_push"] == RELOAD_PUSH_DB, "the saved state holds Push %.1f, want %.1f" % (
        entry["saved_push"], RELOAD_PUSH_DB)
    found = entry["render"]
    assert found["max_difference"] <= MATCH_TOLERANCE, \
        "after a reload the export differs from sornave-render --target %.2f --push %.0f by %.2e " \
        "(from a render that learns afresh: %.2e)" % (entry["saved_target"], RELOAD_PUSH_DB, found["max_difference"],
                                                       entry["relearned_render"]["max_difference"])
    assert entry["relearned_render"]["max_difference"] > 100 * MATCH_TOLERANCE, \
        "the saved target cannot be told from a fresh learning run; the check shows nothing"


def check_bypass(fmt, r):
    entry = r["bypass"]
    assert entry["lag"] == 0, "bypassed export is %s against the input" % timing(entry["lag"])
    assert entry["difference_from_input"] <= MATCH_TOLERANCE, \
        "bypassed export differs from the input by %.2e" % entry["difference_from_input"]


def check_category(fmt, r):
    # Ardour files plug-ins by the LV2 class and by the VST3 sub-categories.
    want = {"lv2": "Compressor", "vst3": "Dynamics"}[fmt]
    category = " ".join(r["mono"]["category"])
    assert want in category, "Ardour files the plug-in under %r, want a %s category" % (category, want)


CHECKS = {"category": check_category, "latency": check_latency, "mono-strict-io": check_mono_strict_io, "aligned": check_aligned,
          "matches-render": check_matches_render, "push": check_push, "reload-keeps-target": check_reload,
          "bypass-aligned": check_bypass}


def check(args):
    with open(os.path.join(args.work, "results.json")) as f:
        results = json.load(f)
    fmt, _, name = args.name.partition(":")
    r = results["formats"][fmt]
    for case, entry in r.items():
        if isinstance(entry, dict) and "first_bounce" in entry:
            print(rebounce_report(fmt, case, entry))
    if r["errors"]:
        print("%s: Ardour run failed:\n%s" % (fmt, "\n".join(r["errors"])))
        return 1
    try:
        CHECKS[name](fmt, r)
    except (AssertionError, KeyError) as failure:
        print("%s %s: %s" % (fmt, name, failure))
        return 1
    print("%s %s: holds" % (fmt, name))
    return 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("prepare")
    p.add_argument("work")
    p.add_argument("--lv2", required=True)
    p.add_argument("--vst3-module", required=True, help="the module inside the bundle (<bundle>/Contents/<arch>/)")
    p.add_argument("--render", required=True)
    c = sub.add_parser("check")
    c.add_argument("work")
    c.add_argument("name")
    sub.add_parser("checks")
    args = parser.parse_args()
    if args.command == "prepare":
        return prepare(args)
    if args.command == "checks":
        print(" ".join("%s:%s" % (f, n) for f in FORMATS for n in CHECKS))
        return 0
    return check(args)


if __name__ == "__main__":
    sys.exit(main())
