#!/usr/bin/python3
"""A desktop notification service of the test's own, on a private session
bus: each notification is appended to a log file as one line,
"<app name>|<summary>|<body>|<desktop-entry hint>".

  fake_notifications.py --log FILE
"""

import argparse

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, PATH)
        self.log = log
        self.count = 0

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        with open(self.log, "a") as f:
            f.write("%s|%s|%s|%s\n" % (app, summary, body, hints.get("desktop-entry", "")))
        self.count += 1
        return dbus.UInt32(self.count)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = Notifications(bus, args.log)
    name = dbus.service.BusName(NAME, bus)
    GLib.MainLoop().run()
    del name, service


if __name__ == "__main__":
    main()
