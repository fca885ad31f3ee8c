#!/usr/bin/env python3
"""Runs the X error tests against XWayland under a headless weston, whose
X server refuses the keyboard map changes that typing through spare
keycodes makes.

Usage: weston_xwayland_test.py <keyboard_x_errors_test>
"""

import os
import subprocess
import sys
import tempfile
import time


def main():
    test = sys.argv[1]
    runtime = tempfile.mkdtemp(prefix="ulvex-weston-")
    os.chmod(runtime, 0o700)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY")}
    env["XDG_RUNTIME_DIR"] = runtime
    log = open(os.path.join(runtime, "weston.log"), "w")
    weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--xwayland",
                               "--socket=ulvex-weston", "--idle-time=0"],
                              env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        display = None
        deadline = time.monotonic() + 20
        while display is None and time.monotonic() < deadline and weston.poll() is None:
            with open(os.path.join(runtime, "weston.log")) as f:
                for line in f:
                    if "xserver listening on display" in line:
                        display = line.split()[-1]
            time.sleep(0.1)
        if display is None:
            with open(os.path.join(runtime, "weston.log")) as f:
                print(f.read())
            print("FAIL: weston's X server did not come up")
            return 1
        env["ULVEX_REFUSING_DISPLAY"] = display
        return subprocess.run([test, "--gtest_filter=*RefusedBinding*"], env=env,
                              timeout=60).returncode
    finally:
        weston.terminate()
        weston.wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main())
