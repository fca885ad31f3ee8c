#!/usr/bin/python3
"""The tests' GTK entry (tests/e2e/wayland_gtk_field.py), writing what it
holds at the next turn of its main loop after each change instead of 20 ms
later, so that a benchmark sees when the text arrived.

Usage: gtk_field_at_once.py <3|4> <output file>
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "e2e"))
import wayland_gtk_field  # noqa: E402

wayland_gtk_field.STORE_DELAY_MS = 0
wayland_gtk_field.main()
