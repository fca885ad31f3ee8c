#!/usr/bin/env python3
"""A GTK text entry of the tester's own, as a form field: Return submits
the entry (it is cleared and its text kept as a line). Whatever was
submitted and what the entry holds are kept on disk, so that a script can
see which keystrokes arrived.

Usage: gtk_field.py 3|4 <output file> <title>
"""

import os
import sys

import gi

VERSION = sys.argv[1]
gi.require_version("Gtk", f"{VERSION}.0")
from gi.repository import GLib, Gtk  # noqa: E402

OUTPUT, TITLE = sys.argv[2], sys.argv[3]
submitted = []
pending = [False]


def store(entry):
    pending[0] = False
    temporary = OUTPUT + ".new"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write("".join(line + "\n" for line in submitted) + entry.get_text())
    os.replace(temporary, OUTPUT)
    return False


def changed(entry):
    # A moment after a change rather than at every key.
    if not pending[0]:
        pending[0] = True
        GLib.timeout_add(20, store, entry)


def activate(entry):
    submitted.append(entry.get_text())
    entry.set_text("")
    store(entry)


entry = Gtk.Entry()
entry.connect("changed", changed)
entry.connect("activate", activate)
store(entry)
if VERSION == "3":
    window = Gtk.Window(title=TITLE)
    window.add(entry)
    window.set_default_size(600, 40)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    Gtk.main()
else:
    loop = GLib.MainLoop()
    window = Gtk.Window(title=TITLE)
    window.set_child(entry)
    window.set_default_size(600, 40)
    window.connect("close-request", lambda *_: loop.quit())
    window.present()
    loop.run()
