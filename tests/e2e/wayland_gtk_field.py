#!/usr/bin/python3
"""A GTK entry of the tester's own that takes the keyboard focus and keeps on
disk what it was given: each submitted text (Return in the entry) with a
line break, then what the entry holds. It runs on whatever backend GDK picks
from its environment (GDK_BACKEND=wayland natively, x11 under XWayland).

Usage: wayland_gtk_field.py <3|4> <output file>
"""

import os
import sys

import gi

GTK_VERSION = sys.argv[1] if len(sys.argv) == 3 else None
if GTK_VERSION not in ("3", "4"):
    sys.exit("usage: wayland_gtk_field.py <3|4> <output file>")
gi.require_version("Gtk", f"{GTK_VERSION}.0")
from gi.repository import GLib, Gtk  # noqa: E402

OUTPUT = sys.argv[2]
TITLE = "ulvex e2e focus field"
# Stored a moment after a change rather than at every key, as the Qt field does.
STORE_DELAY_MS = 20


class Field:
    def __init__(self):
        self.submitted = ""
        self.pending = False
        self.entry = Gtk.Entry()
        self.entry.connect("activate", self.on_activate)
        self.entry.connect("changed", lambda _: self.schedule())

    def text(self):
        return self.submitted + self.entry.get_text()

    def on_activate(self, entry):
        self.submitted += entry.get_text() + "\n"
        entry.set_text("")
        self.schedule()

    def schedule(self):
        if not self.pending:
            self.pending = True
            GLib.timeout_add(STORE_DELAY_MS, self.store)

    def store(self):
        self.pending = False
        # Replaced whole, so that a reader never sees half a write.
        partial = OUTPUT + ".part"
        with open(partial, "w", encoding="utf-8") as f:
            f.write(self.text())
        os.replace(partial, OUTPUT)
        return False


def main():
    field = Field()
    if GTK_VERSION == "3":
        window = Gtk.Window(title=TITLE)
        window.connect("destroy", Gtk.main_quit)
        window.add(field.entry)
        window.show_all()
        field.store()
        Gtk.main()
        return
    loop = GLib.MainLoop()
    window = Gtk.Window(title=TITLE)
    window.connect("close-request", lambda _: loop.quit() or False)
    window.set_child(field.entry)
    window.present()
    field.store()
    loop.run()


if __name__ == "__main__":
    main()
