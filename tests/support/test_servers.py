"""The test X server and sound server that the test command runs the tests beside: an XServer
(xvfb.py) of the piece's 1920x1080 and a SoundServer (sound_server.py) whose null sink "out" is
recorded from "out.monitor". The same two classes start every X server and sound server of the
tests, so that each is started one way.

As a program (tools/with-test-servers.sh runs it):
    test_servers.py COMMAND [ARGUMENT...]
        starts both, runs COMMAND with DISPLAY and PULSE_SERVER naming them, stops both on every
        way out (SIGTERM and SIGINT reach COMMAND first), and ends with COMMAND's status
"""

import os
import signal
import subprocess
import sys

import piece
import sound_server
import xvfb


def run_beside_servers(command):
    """COMMAND's exit status, run with the servers up; 127 if it cannot be started."""
    cleanups = sound_server.Cleanups()
    child = None

    def pass_on(signal_number, _frame):  # the command ends first, then the servers
        if child is not None and child.poll() is None:
            child.send_signal(signal_number)

    signal.signal(signal.SIGTERM, pass_on)
    # A terminal's Ctrl-C reaches the command by itself; this program waits for it to end. (A
    # handler, not SIG_IGN, which the command would inherit.)
    signal.signal(signal.SIGINT, lambda *_: None)
    try:
        x_server = xvfb.XServer(piece.SCREEN_WIDTH, piece.SCREEN_HEIGHT)
        cleanups.addCleanup(x_server.close)
        sounds = sound_server.SoundServer(cleanups)
        # GLFW would try Wayland first and print about a missing runtime folder; this is an X session.
        environment = dict(os.environ, DISPLAY=x_server.name, XDG_SESSION_TYPE="x11", **sounds.env)
        try:
            child = subprocess.Popen(command, env=environment)
        except OSError as error:
            print(f"test servers: cannot run {command[0]}: {error.strerror}", file=sys.stderr)
            return 127
        status = child.wait()
        return status if status >= 0 else 128 - status
    except RuntimeError as error:  # a server that did not start says which, and why
        print(f"test servers: {error}", file=sys.stderr)
        return 1
    finally:
        cleanups.run()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print("usage: test_servers.py COMMAND [ARGUMENT...]", file=sys.stderr)
        sys.exit(2)
    sys.exit(run_beside_servers(sys.argv[1:]))
