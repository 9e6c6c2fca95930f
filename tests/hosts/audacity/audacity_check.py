#!/usr/bin/env python3
"""The LV2 in Audacity 3.2, as a user meets it: Audacity scans the bundle from
the build folder and must list it as valid, then a spoken take is imported,
run through SORNAVE and exported, all through Audacity's scripting pipe, under
Xvfb, with a private configuration folder.

  audacity_check.py WORK --lv2 BUNDLE --render PROGRAM

Audacity processes LV2 effects in blocks of 8192 samples and, in 3.2, leaves
their latency in the result; the export must therefore equal sornave-render
--block 8192, 240 samples later, within the dither of its 16-bit WAV export.
"""

import argparse
import fcntl
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

sys.dont_write_bytecode = True   # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ardour"))
from ardour_suite import read_audio, speak  # noqa: E402

BLOCK = 8192
LATENCY = 240
TOLERANCE = 1e-3          # 16-bit export with Audacity's dither: a few steps of 3e-5
URI = "https://tolbard-audio.invalid/plugins/sornave"


class ScriptPipe:
    """mod-script-pipe: one FIFO each way, named after the user, in /tmp."""

    def __init__(self):
        uid = os.getuid()
        self.to_path = "/tmp/audacity_script_pipe.to.%d" % uid
        self.from_path = "/tmp/audacity_script_pipe.from.%d" % uid

    def remove_stale(self):
        for path in (self.to_path, self.from_path):
            if os.path.exists(path):
                os.remove(path)

    def ready(self):
        return all(os.path.exists(p) and not os.path.isfile(p) for p in (self.to_path, self.from_path))

    def open(self):
        self.to = open(self.to_path, "w")
        self.reply = open(self.from_path, "r")

    def command(self, text):
        self.to.write(text + "\n")
        self.to.flush()
        lines = []
        while True:
            line = self.reply.readline()
            if line == "" or (line == "\n" and lines):
                break
            lines.append(line)
        answer = "".join(lines)
        if "BatchCommand finished: OK" not in answer:
            raise RuntimeError("Audacity refused %r:\n%s" % (text, answer))
        return answer


class Audacity:
    """Audacity under a private Xvfb display, for the length of a with-block.
    Nothing here may hang a test run: it is killed after two minutes whatever
    it is doing, and at the end of the block in any case."""

    def __init__(self, env, pipe):
        self.env, self.pipe = env, pipe

    def __enter__(self):
        self.pipe.remove_stale()
        self.process = subprocess.Popen(["xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", "audacity"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        self.watchdog = threading.Timer(120, self.kill, (signal.SIGKILL,))
        self.watchdog.start()
        return self

    def kill(self, how):
        try:
            os.killpg(self.process.pid, how)
        except ProcessLookupError:
            pass

    def __exit__(self, *_):
        self.watchdog.cancel()
        self.kill(signal.SIGTERM)
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.kill(signal.SIGKILL)
            self.process.wait()
        self.pipe.remove_stale()


def registry_entry(config):
    """Audacity's verdict on the bundle in its plug-in registry, or None."""
    path = os.path.join(config, "audacity", "pluginregistry.cfg")
    if not os.path.exists(path):
        return None
    sections = open(path, errors="replace").read().split("\n[")
    for section in sections:
        if "Path=" + URI + "\n" in section:
            return dict(line.split("=", 1) for line in section.splitlines()[1:] if "=" in line)
    return None


def wait_for(condition, seconds, what):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return
        time.sleep(0.2)
    raise RuntimeError("timed out waiting for " + what)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("--lv2", required=True)
    parser.add_argument("--render", required=True)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    config = os.path.join(home, ".config")
    os.makedirs(os.path.join(config, "audacity"))
    # The scripting module switched on from the start. Audacity trusts the choice
    # only for the module file it was made for: its path and modification time.
    module = "/usr/lib/audacity/modules/mod-script-pipe.so"
    stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(os.path.getmtime(module)))
    # Its own folder for projects in progress: Audacity offers to recover those of
    # an earlier run that did not quit, and the default folder is shared per user.
    temp = os.path.join(work, "audacity-temp")
    settings = os.path.join(config, "audacity", "audacity.cfg")
    with open(settings, "w") as f:
        f.write("[Module]\nmod-script-pipe=1\n[ModulePath]\nmod-script-pipe=%s\n[ModuleDateTime]\nmod-script-pipe=%s\n"
                "[Directories]\nTempDir=%s\n" % (module, stamp, temp))
    speech = speak(work)
    source, exported = speech["mono"][0], os.path.join(work, "audacity.wav")

    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               LV2_PATH=os.path.dirname(os.path.abspath(args.lv2)))
    pipe = ScriptPipe()

    # The pipe's names are the same for every Audacity of this user: one run at a time.
    with open("/tmp/audacity_script_pipe.%d.lock" % os.getuid(), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)

        # First start: the scan. Its verdict is in the registry; other LV2 plug-ins
        # on the machine that Audacity refuses bring up a window that waits for a
        # click, so this start ends there.
        with Audacity(env, pipe):
            wait_for(lambda: registry_entry(config) is not None, 90, "Audacity's scan")
        entry = registry_entry(config)
        if entry.get("Valid") != "1" or entry.get("Enabled") != "1":
            print("Audacity's scan does not list SORNAVE as a valid, enabled effect: %s" % entry)
            return 1
        print("scan: SORNAVE listed as %s effect, Valid=%s" % (entry.get("EffectFamily"), entry.get("Valid")))

        # Second start: the work, through the scripting pipe. No welcome window: one
        # in front holds the scripted commands. (A first start drops this setting.)
        with open(settings) as f:
            text = f.read()
        with open(settings, "w") as f:
            f.write(text.replace("[GUI]\n", "[GUI]\nShowSplashScreen=0\n", 1) if "[GUI]\n" in text
                    else text + "[GUI]\nShowSplashScreen=0\n")
        with Audacity(env, pipe):
            wait_for(pipe.ready, 90, "Audacity's scripting pipe")
            # The pipe opens while Audacity is still starting; a command sent before its
            # window is up is never answered. Starting takes 2-4 s here.
            time.sleep(10)
            pipe.open()
            pipe.command("Import2: Filename=" + source)
            pipe.command("SelectAll:")
            pipe.command("Sornave:")
            pipe.command("Export2: Filename=%s NumChannels=1" % exported)

    rendered = os.path.join(work, "render.wav")
    subprocess.run([args.render, source, rendered, "--block", str(BLOCK), "-q", "-f"], check=True)
    out, channels = read_audio(exported)
    reference, _ = read_audio(rendered)
    if channels != 1 or len(out) != len(reference):
        print("export has %d channels and %d samples, want 1 and %d" % (channels, len(out), len(reference)))
        return 1
    lead = max(abs(v) for v in out[:LATENCY])
    difference = max(abs(out[i + LATENCY] - reference[i]) for i in range(len(reference) - LATENCY))
    print("export: silent lead of %d samples (peak %.1e), then sornave-render --block %d within %.1e" % (
        LATENCY, lead, BLOCK, difference))
    return 0 if lead <= TOLERANCE and difference <= TOLERANCE else 1


if __name__ == "__main__":
    sys.exit(main())
