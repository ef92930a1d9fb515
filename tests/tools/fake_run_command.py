"""Stands in for the run command in the run-command judge's test, on the X server in DISPLAY:
opens a window with the name and size asked for (or none), and on Escape exits with the status
asked for, or goes on as if it never saw the key. Like the piece, it reads the key's state once a
frame (the events since the last frame taken in, then whether Escape is down), at the few frames
a second of a software renderer: a tap, down and up between two frames, is never seen. Asked to stop (SIGTERM), it ends at once, or a
second later (slow), or not at all (deaf).
    usage: fake_run_command.py NAME WxH STATUS|ignore [slow|deaf]    (a window)
           fake_run_command.py none                                (no window, ever)"""

import signal
import sys
import time

from Xlib import X, XK, display

# Seconds between two frames: scene 1 on a software renderer draws a few frames a second.
FRAME_SECONDS = 0.4


def main(arguments):
    if arguments == ["none"]:
        while True:
            time.sleep(60)
    name, size, on_escape, *on_stop = arguments
    if on_stop == ["slow"]:
        signal.signal(signal.SIGTERM, lambda *_: (time.sleep(1), sys.exit(0)))
    elif on_stop == ["deaf"]:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
    width, height = (int(n) for n in size.split("x"))
    screen = display.Display()
    root = screen.screen().root
    window = root.create_window(0, 0, width, height, 0, X.CopyFromParent,
                                event_mask=X.KeyPressMask | X.KeyReleaseMask | X.StructureNotifyMask)
    window.set_wm_name(name)
    window.map()
    escape = screen.keysym_to_keycode(XK.string_to_keysym("Escape"))
    escape_down = False
    while True:
        time.sleep(FRAME_SECONDS)
        screen.flush()
        while screen.pending_events():
            event = screen.next_event()
            if event.type == X.MapNotify:
                # No window manager gives focus here: the held key goes where the focus is.
                window.set_input_focus(X.RevertToParent, X.CurrentTime)
                screen.flush()
            elif event.type in (X.KeyPress, X.KeyRelease) and event.detail == escape:
                escape_down = event.type == X.KeyPress
        if escape_down and on_escape != "ignore":
            return int(on_escape)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
