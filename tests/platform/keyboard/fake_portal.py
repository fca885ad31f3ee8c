#!/usr/bin/python3
"""A desktop portal of the test's own, on a private session bus: the
RemoteDesktop interface as far as keyboard output uses it. Every call it
takes is appended to a log file as one line of text, in order:
"SelectDevices persist_mode=2 types=1", "Start parent_window=x11:2a" (the
parent only when the program names one), "Key 0x61 1" (keysym, pressed), ...

  fake_portal.py --log FILE [--start grant|refuse|dismiss|never] [--jitter-ms N]

grant: Start succeeds and hands out a restore token; refuse: the user said
no; dismiss: the dialog was closed without an answer; never: the permission
dialog is never answered.

--jitter-ms: a key call is taken (logged) and answered after a random delay
of up to N ms, and calls that are in flight together are taken in any order,
as a portal that hands each call to a thread of its own does.
"""

import argparse
import random

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
REMOTE_DESKTOP = "org.freedesktop.portal.RemoteDesktop"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"


def plain(value):
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, (dbus.UInt32, dbus.Int32, dbus.UInt64, dbus.Int64)):
        return int(value)
    return value


class Request(dbus.service.Object):
    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass


class Session(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.portal = portal

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.portal.record("Close")


class Portal(dbus.service.Object):
    def __init__(self, bus, log, start, jitter_ms):
        super().__init__(bus, PATH)
        self.bus = bus
        self.log = log
        self.start = start
        self.jitter_ms = jitter_ms
        self.tokens = 0

    def record(self, line):
        with open(self.log, "a") as f:
            f.write(line + "\n")

    def request(self, sender, options, code, results):
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"),
                                     options["handle_token"])
        request = Request(self.bus, path)
        # Answered after the call returns, as real portals do.
        GLib.idle_add(lambda: request.Response(dbus.UInt32(code), results) and False)
        return dbus.ObjectPath(path)

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == REMOTE_DESKTOP and name == "version":
            return dbus.UInt32(2)
        if interface == REMOTE_DESKTOP and name == "AvailableDeviceTypes":
            return dbus.UInt32(1 | 2)
        raise dbus.exceptions.DBusException("no such property",
                                            name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(REMOTE_DESKTOP, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender")
    def CreateSession(self, options, sender):
        self.record("CreateSession")
        handle = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"),
                                       options["session_handle_token"])
        Session(self.bus, handle, self)
        return self.request(sender, options, 0, {"session_handle": dbus.String(handle)})

    @dbus.service.method(REMOTE_DESKTOP, in_signature="oa{sv}", out_signature="o",
                         sender_keyword="sender")
    def SelectDevices(self, session, options, sender):
        chosen = sorted("%s=%s" % (k, plain(v)) for k, v in options.items() if k != "handle_token")
        self.record(" ".join(["SelectDevices"] + chosen))
        return self.request(sender, options, 0, {})

    @dbus.service.method(REMOTE_DESKTOP, in_signature="osa{sv}", out_signature="o",
                         sender_keyword="sender")
    def Start(self, session, parent, options, sender):
        self.record("Start parent_window=" + parent if parent else "Start")
        if self.start == "never":
            path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"),
                                         options["handle_token"])
            Request(self.bus, path)
            return dbus.ObjectPath(path)
        if self.start == "refuse":
            return self.request(sender, options, 1, {})
        if self.start == "dismiss":
            return self.request(sender, options, 2, {})
        self.tokens += 1
        return self.request(sender, options, 0, {
            "devices": dbus.UInt32(1),
            "restore_token": dbus.String("token-%d" % self.tokens)})

    @dbus.service.method(REMOTE_DESKTOP, in_signature="oa{sv}iu", out_signature="",
                         async_callbacks=("reply", "error"))
    def NotifyKeyboardKeysym(self, session, options, keysym, state, reply, error):
        line = "Key %#x %d" % (int(keysym), int(state))
        if self.jitter_ms == 0:
            self.record(line)
            reply()
            return

        def take():
            self.record(line)
            reply()
            return False

        GLib.timeout_add(random.randint(0, self.jitter_ms), take)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--start", choices=("grant", "refuse", "dismiss", "never"),
                        default="grant")
    parser.add_argument("--jitter-ms", type=int, default=0)
    args = parser.parse_args()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, args.log, args.start, args.jitter_ms)
    # Owning the name last: a client that sees it finds everything in place.
    name = dbus.service.BusName(BUS_NAME, bus)
    GLib.MainLoop().run()
    del name, portal


if __name__ == "__main__":
    main()
