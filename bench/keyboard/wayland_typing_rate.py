#!/usr/bin/env python3
"""Typing rate of the virtual-keyboard backend under a headless sway.

Starts sway and a text field of its own (the Qt field natively by default,
or a GTK 3 or 4 entry natively or a GTK 3 entry under XWayland), types 1,000
mixed characters (ASCII, accented Latin, CJK, half-width katakana, Cyrillic,
Greek; more distinct ones than one keymap holds), or as many as asked,
through the backend straight (no queue) several times, and checks after
every run that the field holds exactly what was typed. Prints each run's
time; exits non-zero when a run typed anything else.

Usage: wayland_typing_rate.py --driver PATH --focus-field PATH [--runs N]
           [--client qt|gtk3|gtk4|gtk3-xwayland] [--length N]
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "tests", "e2e"))
from e2e_support import Failure, clean_up  # noqa: E402
from scan_texts import mixed_text  # noqa: E402
from wayland_session import CLIENTS, HeadlessSway, client_field, missing_tools  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--focus-field", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--client", choices=CLIENTS, default="qt")
    parser.add_argument("--length", type=int, default=1000)
    args = parser.parse_args()
    if missing_tools():
        print(f"FAIL: missing {missing_tools()}")
        return 1

    workdir = tempfile.mkdtemp(prefix="ulvex-wl-bench-")
    session = HeadlessSway(workdir, xwayland="xwayland" in args.client)
    text = mixed_text(args.length, seed=7)
    text_folder = os.path.join(workdir, "text")
    os.makedirs(text_folder)
    text_path = os.path.join(text_folder, "text.txt")
    with open(text_path, "w", encoding="utf-8") as f:
        f.write(text)
    passed = False
    try:
        session.start()
        field = client_field(session, args.client, os.path.abspath(args.focus_field))
        field.start()
        argv, env = [args.driver, "virtual-keyboard", text_path], session.client_env("driver")
        if session.x_display:
            # With XWayland's display, as the program has it on a desktop.
            argv, env = session.as_session_user(argv, env, text_folder)
        expected = ""
        for run in range(args.runs):
            started = time.monotonic()
            result = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=60)
            print(result.stdout.strip() or result.stderr.strip(), flush=True)
            if result.returncode != 0:
                raise Failure(f"the driver ended with status {result.returncode}")
            expected += text
            field.expect(expected, timeout_s=20, settle_s=0)
            print(f"  the field held it {time.monotonic() - started - 1:.2f} s after the "
                  f"driver's 1 s wait", flush=True)
        print(f"{args.runs} runs of {len(text)} characters, each held exactly by the field")
        passed = True
    except Failure as failure:
        print(f"FAIL: {failure}")
        print(session.logs())
    finally:
        session.stop()
    return clean_up(workdir, passed)


if __name__ == "__main__":
    sys.exit(main())
