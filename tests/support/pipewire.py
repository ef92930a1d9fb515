"""A PipeWire sound server of a test's own, as the desktops of Debian 13, Ubuntu and Fedora run
it: pipewire, its session manager WirePlumber and, unless told otherwise, pipewire-pulse, which
serves PulseAudio's clients. One null sink, "out", at 44.1 kHz; a private runtime folder,
configuration and session bus, so that nothing of the machine's own is read or touched.

    PipeWire(test_case, pulse=True)   the server, stopped at the end of the test; .env leads the
                                      piece to it: through pipewire-pulse, or with pulse=False
                                      through PipeWire's ALSA plugin alone (ALSA_CONFIG_PATH: a
                                      configuration file of the test's own, never the machine's)
    PipeWireRecording(server)         the sink recorded with pw-record, stamped as
                                      sound_server.StampedRecording stamps it

Neither pipewire-pulse nor the ALSA plugin is installed: pipewire-alsa's package conflicts with
PulseAudio's, and pipewire-pulse's would take a desktop's sound over. The set-up unpacks both
under UNPACKED (tools/setup-debian.sh --tests); pipewire-pulse is pipewire with its configuration.
"""

import os
import shutil
import subprocess
import tempfile
import time

import sound_server

SINK = sound_server.SINK
UNPACKED = "/usr/local/lib/tessaloom-tests"
ALSA_PLUGINS = os.path.join(UNPACKED, "pipewire-alsa/usr/lib/x86_64-linux-gnu/alsa-lib")
ALSA_CONFIGURATION = os.path.join(UNPACKED, "pipewire-alsa/usr/share/alsa/alsa.conf.d")
PULSE_CONFIGURATION = os.path.join(UNPACKED, "pipewire-pulse/usr/share/pipewire/pipewire-pulse.conf")

# The null sink at the song's rate, so that nothing is resampled on its way to the recording.
SERVER_CONFIGURATION = f"""context.properties = {{
    default.clock.rate = 44100
    default.clock.allowed-rates = [ 44100 ]
}}
context.objects = [
    {{ factory = adapter
      args = {{
          factory.name = support.null-audio-sink
          node.name = "{SINK}"
          media.class = "Audio/Sink"
          object.linger = true
          audio.rate = 44100
          audio.position = [ FL FR ]
      }}
    }}
]
"""
# ALSA's own configuration, then PipeWire's plugin, from where it was unpacked, as the default
# device: what the package would install, for the piece of this test alone.
ALSA_FILE = f"""</usr/share/alsa/alsa.conf>
pcm_type.pipewire {{ lib "{ALSA_PLUGINS}/libasound_module_pcm_pipewire.so" }}
ctl_type.pipewire {{ lib "{ALSA_PLUGINS}/libasound_module_ctl_pipewire.so" }}
<{ALSA_CONFIGURATION}/50-pipewire.conf>
<{ALSA_CONFIGURATION}/99-pipewire-default.conf>
"""


class PipeWire:
    """pipewire, wireplumber and (with pulse) pipewire-pulse, each a child process that can be
    killed and started again; all of them answering once made."""

    def __init__(self, test_case, pulse=True):
        self.pulse = pulse
        self.folder = tempfile.mkdtemp(prefix="tessaloom-pipewire-")
        test_case.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        test_case.addCleanup(self.close)
        self.runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime, 0o700)
        configuration = os.path.join(self.folder, "config")
        os.makedirs(os.path.join(configuration, "pipewire", "pipewire.conf.d"))
        with open(os.path.join(configuration, "pipewire", "pipewire.conf.d", "sink.conf"), "w") as f:
            f.write(SERVER_CONFIGURATION)
        self.processes = {}
        # WirePlumber will not run without a session bus; the servers look for one too.
        bus = os.path.join(self.folder, "bus")
        self.environment = {name: value for name, value in os.environ.items()
                            if name not in ("PULSE_SERVER", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY")}
        self.environment.update(HOME=self.runtime, XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=configuration)
        with self._log("dbus-daemon") as log:
            self.processes["dbus-daemon"] = subprocess.Popen(
                ["dbus-daemon", "--session", "--nofork", f"--address=unix:path={bus}"], **self._child(log))
        self._wait_for(lambda: os.path.exists(bus), "the session bus")
        self.environment["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus}"
        for needed in [PULSE_CONFIGURATION] if pulse else [ALSA_PLUGINS, ALSA_CONFIGURATION]:
            if not os.path.exists(needed):
                raise RuntimeError(f"{needed} is missing: run tools/setup-debian.sh --tests")
        if pulse:
            self.address = "unix:" + os.path.join(self.runtime, "pulse", "native")
            self.env = {"PULSE_SERVER": self.address}
        else:
            alsa_file = os.path.join(self.folder, "asound.conf")
            with open(alsa_file, "w") as f:
                f.write(ALSA_FILE)
            # No PulseAudio server at that address: the sound library goes on to ALSA.
            self.env = {"ALSA_CONFIG_PATH": alsa_file, "PIPEWIRE_RUNTIME_DIR": self.runtime,
                        "PULSE_SERVER": "unix:" + os.path.join(self.folder, "no-server")}
        self.start()

    def _log(self, name):
        return open(os.path.join(self.folder, name + ".log"), "ab")

    def _child(self, log):
        """How each server runs: in the private environment, its output in its log."""
        return dict(env=self.environment, stdout=log, stderr=log, stdin=subprocess.DEVNULL)

    def _answers(self, completed):
        return completed.returncode == 0

    def _wait_for(self, ready, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while not ready():
            if time.monotonic() > deadline:
                raise RuntimeError(f"{what} did not start; see the logs in {self.folder}")
            time.sleep(0.05)

    def sink_is_default(self):
        """Whether WirePlumber has made "out" the default sink, which new streams are linked to."""
        metadata = subprocess.run(["pw-metadata", "-n", "default", "0", "default.audio.sink"],
                                  env=self.environment, capture_output=True, text=True)
        return f'"name":"{SINK}"' in metadata.stdout

    def start(self, pulse_only=False):
        """Starts what is not running (with pulse_only, pipewire-pulse alone) and returns once it
        all answers: the moment the server takes clients."""
        quiet = dict(env=self.environment, capture_output=True)
        if not pulse_only:
            with self._log("pipewire") as log:
                self.processes["pipewire"] = subprocess.Popen(["pipewire"], **self._child(log))
            self._wait_for(lambda: self._answers(subprocess.run(["pw-cli", "info", "0"], **quiet)), "pipewire")
            with self._log("wireplumber") as log:
                self.processes["wireplumber"] = subprocess.Popen(["wireplumber"], **self._child(log))
            self._wait_for(self.sink_is_default, "WirePlumber")
        if self.pulse:
            with self._log("pipewire-pulse") as log:
                self.processes["pipewire-pulse"] = subprocess.Popen(["pipewire", "-c", PULSE_CONFIGURATION],
                                                                    **self._child(log))
            self._wait_for(lambda: self._answers(subprocess.run(["pactl", "--server", self.address, "info"], **quiet)),
                           "pipewire-pulse")
        return time.monotonic()

    def kill(self, *names):
        """Those processes gone at once (all of them by default), as a desktop's restart does."""
        for name in names or ("pipewire-pulse", "wireplumber", "pipewire"):
            process = self.processes.pop(name, None)
            if process is not None:
                process.kill()
                process.wait()

    def streams(self):
        """The links into the sink's input ports, one line each ("|<- tessaloom:output_FL")."""
        links = subprocess.run(["pw-link", "--links", "--input"], env=self.environment, capture_output=True, text=True)
        found, port = [], None
        for line in links.stdout.splitlines():
            if not line.startswith(" "):
                port = line
            elif port is not None and port.startswith(SINK + ":playback") and line.strip().startswith("|<-"):
                found.append(line.strip())
        return found

    def close(self):
        self.kill()
        self.kill("dbus-daemon")


def raw_frames_option():
    """What pw-record is given to write bare frames on standard output: PipeWire 1.4 (Debian 13)
    writes an AU file there (a 24-byte header, read as sound at the recording's start) unless
    told --raw, which PipeWire 0.3 (Debian 12), writing bare frames anyway, does not know."""
    usage = subprocess.run(["pw-record", "--help"], capture_output=True, text=True)
    return ["--raw"] if "--raw" in usage.stdout + usage.stderr else []


class PipeWireRecording(sound_server.StampedRecording):
    """The sink of `server` recorded as it plays, through PipeWire itself: it outlives
    pipewire-pulse, not pipewire. In parts of 20 ms: at 5 ms pw-record itself lost 128 frames at
    a time, some 60 times in 4 s."""

    def __init__(self, server):
        self._record(sound_server.at_real_time_priority(["pw-record", "--target", SINK, "-P", "{ stream.capture.sink = true }", "--rate", "44100",
                      "--channels", "2", "--format", "s16", "--latency", "20ms", *raw_frames_option(), "-"]),
                     server.environment)
