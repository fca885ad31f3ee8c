#!/usr/bin/python3
"""A screen saver and a login manager of the test's own, on a private bus,
as far as telling whether the session is locked goes.

  fake_session_lock.py --saver NAME --active yes|no|hang --locked-hint yes|no|none

NAME is freedesktop, gnome, gnome-shell or none. With hang, the screen saver takes the
call and never answers. The login manager serves this process's session
("auto") with its LockedHint unless none.
"""

import argparse

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

# (bus name, path, interface); GNOME Shell's lock screen answers the GNOME
# interface under a name of its own.
SAVERS = {"freedesktop": ("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                          "org.freedesktop.ScreenSaver"),
          "gnome": ("org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"),
          "gnome-shell": ("org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver",
                          "org.gnome.ScreenSaver")}
LOGIN = "org.freedesktop.login1"
SESSION = "org.freedesktop.login1.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"


def saver_class(interface):
    class Saver(dbus.service.Object):
        def __init__(self, bus, path, active):
            super().__init__(bus, path)
            self.active = active

        @dbus.service.method(interface, in_signature="", out_signature="b",
                             async_callbacks=("reply", "error"))
        def GetActive(self, reply, error):
            if self.active != "hang":
                reply(self.active == "yes")
    return Saver


class Session(dbus.service.Object):
    def __init__(self, bus, locked):
        super().__init__(bus, "/org/freedesktop/login1/session/auto")
        self.locked = locked

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != SESSION or name != "LockedHint":
            raise dbus.exceptions.DBusException("no such property",
                                                name="org.freedesktop.DBus.Error.UnknownProperty")
        return dbus.Boolean(self.locked)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--saver", choices=(*SAVERS, "none"), default="none")
    parser.add_argument("--active", choices=("yes", "no", "hang"), default="no")
    parser.add_argument("--locked-hint", choices=("yes", "no", "none"), default="none")
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    keep = []
    if args.saver != "none":
        service, path, interface = SAVERS[args.saver]
        keep.append(saver_class(interface)(bus, path, args.active))
        keep.append(dbus.service.BusName(service, bus))
    if args.locked_hint != "none":
        keep.append(Session(bus, args.locked_hint == "yes"))
        keep.append(dbus.service.BusName(LOGIN, bus))
    # Ready: the names are owned.
    keep.append(dbus.service.BusName("org.ulvex.test.SessionLockReady", bus))
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
