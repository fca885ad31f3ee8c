#!/usr/bin/env python3
"""The built program starts and serves under each common QT_SCALE_FACTOR.

A few starts at each of 1, 1.25, 1.5 and 2, on a virtual X server with a
tray, in a network namespace that has only loopback, with the server set to
start by itself: each must come up listening on 127.0.0.1 and stay alive
until it is told to stop.

Usage: scaled_start_test.py --program PATH
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Failure, listening_addresses, program_home,  # noqa: E402
                         program_test_main, start_xvfb, x11_env)

FACTORS = ("1", "1.25", "1.5", "2")
STARTS_PER_FACTOR = 2
LISTENING = "127.0.0.1:8080"
OVERALL_TIMEOUT_S = 90


def start_once(program, env, workdir, factor, number):
    home = tempfile.mkdtemp(dir=workdir)
    env = dict(env, **program_home(home, {"app_Startup": 8}), QT_SCALE_FACTOR=factor)
    process = subprocess.Popen([program], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    what = f"start {number} at QT_SCALE_FACTOR={factor}"
    try:
        deadline = time.monotonic() + 15
        while process.poll() is None and LISTENING not in listening_addresses():
            if time.monotonic() >= deadline:
                raise Failure(f"{what}: not listening on {LISTENING} after 15 s")
            time.sleep(0.1)
        time.sleep(0.5)  # painted, with the server started, the tray icon set
        if process.poll() is not None:
            output = process.stdout.read().decode(errors="replace")
            raise Failure(f"{what}: ended with status {process.returncode}: {output!r}")
        print(f"{what}: listening", flush=True)
    finally:
        if process.poll() is None:
            process.terminate()
            process.wait(timeout=10)


def run(program):
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True, timeout=10)
    workdir = tempfile.mkdtemp(prefix="ulvex-scaled-")
    xvfb, display = start_xvfb(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = x11_env(display)
    tray = subprocess.Popen(["trayer", "--edge", "bottom", "--align", "right"], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for factor in FACTORS:
            for number in range(1, STARTS_PER_FACTOR + 1):
                start_once(program, env, workdir, factor, number)
    finally:
        tray.terminate()
        xvfb.terminate()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(program_test_main(run, ("Xvfb", "trayer", "ss"), OVERALL_TIMEOUT_S))
