#!/usr/bin/python3
"""The program's GNOME Shell extension and the Shell's extension list, stood
in on a private session bus. Every call the extension takes is appended to a
log file as one line, in order: "Commit <text> taken", "Commit <text> not
taken", "Keys 0xff0d 0x61", or "<method> refused".

  fake_shell_extension.py --log FILE [--extension enabled|disabled|absent]
      [--focus text|none] [--refuse not-allowed|locked] [--refuse-from N]

disabled: the Shell has the extension installed, but it does not run.
focus none: the focused window has no field that takes committed text.
refuse: the extension's calls from the N-th on (counting from 0) are refused
with that error.
"""

import argparse

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

UUID = "ulvex-keyboard@orvane"
INTERFACE = "org.orvane.UlvexKeyboard1"
ERRORS = {"not-allowed": INTERFACE + ".NotAllowed", "locked": INTERFACE + ".Locked"}


class Refused(dbus.exceptions.DBusException):
    pass


class Keyboard(dbus.service.Object):
    def __init__(self, bus, args):
        super().__init__(bus, "/org/orvane/UlvexKeyboard")
        self.args = args
        self.calls = 0

    def record(self, line):
        with open(self.args.log, "a") as f:
            f.write(line + "\n")

    def admit(self, method):
        self.calls += 1
        if self.args.refuse and self.calls > self.args.refuse_from:
            self.record(method + " refused")
            raise Refused("refused", name=ERRORS[self.args.refuse])

    @dbus.service.method(INTERFACE, in_signature="s", out_signature="b")
    def CommitText(self, text):
        self.admit("CommitText")
        taken = self.args.focus == "text"
        self.record("Commit %s %s" % (text, "taken" if taken else "not taken"))
        return taken

    @dbus.service.method(INTERFACE, in_signature="au", out_signature="")
    def PressKeys(self, keysyms):
        self.admit("PressKeys")
        self.record(" ".join(["Keys"] + ["%#x" % int(k) for k in keysyms]))

    @dbus.service.method(INTERFACE, in_signature="", out_signature="b")
    def TakesText(self):
        self.admit("TakesText")
        return self.args.focus == "text"


class Shell(dbus.service.Object):
    def __init__(self, bus, installed):
        super().__init__(bus, "/org/gnome/Shell")
        self.installed = installed

    @dbus.service.method("org.gnome.Shell.Extensions", in_signature="s", out_signature="a{sv}")
    def GetExtensionInfo(self, uuid):
        if uuid == UUID and self.installed:
            # The Shell's own answer has more; state 2 is "disabled".
            return {"uuid": dbus.String(uuid), "state": dbus.Double(2)}
        return dbus.Dictionary({}, signature="sv")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--extension", choices=("enabled", "disabled", "absent"),
                        default="enabled")
    parser.add_argument("--focus", choices=("text", "none"), default="text")
    parser.add_argument("--refuse", choices=tuple(ERRORS))
    parser.add_argument("--refuse-from", type=int, default=0)
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    objects = [Shell(bus, args.extension != "absent")]
    names = [dbus.service.BusName("org.gnome.Shell", bus)]
    if args.extension == "enabled":
        objects.append(Keyboard(bus, args))
        # Owned last: a client that sees it finds everything in place.
        names.append(dbus.service.BusName("org.orvane.UlvexKeyboard", bus))
    GLib.MainLoop().run()
    del names, objects


if __name__ == "__main__":
    main()
