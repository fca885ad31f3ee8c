#!/usr/bin/python3
"""A display manager of the test's own on a private system bus: the Shell
has a lock screen only where one answers for its version (and logind's
seats folder exists), as on a desktop started from a login screen.

Usage: fake_display_manager.py   (DBUS_SYSTEM_BUS_ADDRESS or the usual socket)
"""

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """<node><interface name="org.gnome.DisplayManager.Manager">
  <property name="Version" type="s" access="read"/>
  <method name="RegisterSession"><arg type="a{sv}" direction="in"/></method>
</interface></node>"""


def on_call(connection, sender, path, interface, method, parameters, invocation):
    invocation.return_value(None)


def on_get(connection, sender, path, interface, prop):
    return GLib.Variant("s", "43.0")


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object("/org/gnome/DisplayManager/Manager", info, on_call, on_get, None)


Gio.bus_own_name(Gio.BusType.SYSTEM, "org.gnome.DisplayManager", Gio.BusNameOwnerFlags.NONE,
                 on_bus, None, None)
GLib.MainLoop().run()
