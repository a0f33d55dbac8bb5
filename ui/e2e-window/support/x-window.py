#!/usr/bin/env python3
"""The X side of the real-window tests, for the main window of one process (its top-level
window that is no dialog):
  x-window.py id PID      prints the id of its visible top-level window (as 0x… hexadecimal)
  x-window.py close PID   asks it to close the way a window manager's close button does
                          (a WM_DELETE_WINDOW message)
Exits 1 when the process shows no such window."""

import sys

from Xlib import X, display, protocol


def windows_of(screen, pid):
    wm_delete = screen.intern_atom("WM_DELETE_WINDOW")
    net_wm_pid = screen.intern_atom("_NET_WM_PID")
    for window in screen.screen().root.query_tree().children:
        owner = window.get_full_property(net_wm_pid, X.AnyPropertyType)
        if not owner or owner.value[0] != pid:
            continue
        if window.get_attributes().map_state != X.IsViewable:
            continue
        if wm_delete not in (window.get_wm_protocols() or []):
            continue
        if window.get_wm_transient_for():
            continue  # a dialog over the main window
        yield window


def main() -> int:
    action, pid = sys.argv[1], int(sys.argv[2])
    screen = display.Display()
    found = list(windows_of(screen, pid))
    if not found:
        return 1
    if action == "id":
        print(hex(found[0].id))
        return 0
    wm_protocols = screen.intern_atom("WM_PROTOCOLS")
    wm_delete = screen.intern_atom("WM_DELETE_WINDOW")
    for window in found:
        message = [wm_delete, X.CurrentTime, 0, 0, 0]
        window.send_event(protocol.event.ClientMessage(window=window, client_type=wm_protocols, data=(32, message)))
    screen.sync()
    return 0


if __name__ == "__main__":
    sys.exit(main())
