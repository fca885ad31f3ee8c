#!/usr/bin/env python3
"""The built program starts and serves under each common QT_SCALE_FACTOR.

A few starts at each of 1, 1.25, 1.5 and 2, on a virtual X server with a
tray, in a network namespace that has only loopback, with the server set to
start by itself: each must come up listening on 127.0.0.1 and stay alive
until it is told to stop.

Usage: scaled_start_test.py --program PATH
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FACTORS = ("1", "1.25", "1.5", "2")
STARTS_PER_FACTOR = 2
LISTENING = "127.0.0.1:8080"
OVERALL_TIMEOUT_S = 90


class Failure(Exception):
    pass


def start_x_server():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, pass_fds=(write_end,))
    os.close(write_end)
    # The number and its newline may come in two writes.
    reported = b""
    while not reported.endswith(b"\n"):
        chunk = os.read(read_end, 32)
        if not chunk:
            break
        reported += chunk
    os.close(read_end)
    display = reported.decode().strip()
    if not display.isdigit():
        raise Failure("Xvfb did not report its display")
    return xvfb, f":{display}"


def listening():
    out = subprocess.run(["ss", "-ltnH"], capture_output=True, text=True, check=True,
                         timeout=10).stdout
    return [line.split()[3] for line in out.splitlines() if line.strip()]


def start_once(program, env, workdir, factor, number):
    home = tempfile.mkdtemp(dir=workdir)
    os.makedirs(os.path.join(home, "config", "Orvane"))
    os.makedirs(os.path.join(home, "runtime"), mode=0o700)
    with open(os.path.join(home, "config", "Orvane", "Ulvex TCP Server V1.5.conf"), "w") as f:
        f.write("[General]\napp_Startup=8\n")
    env = dict(env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_RUNTIME_DIR=os.path.join(home, "runtime"), QT_SCALE_FACTOR=factor)
    process = subprocess.Popen([program], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
    what = f"start {number} at QT_SCALE_FACTOR={factor}"
    try:
        deadline = time.monotonic() + 15
        while process.poll() is None and LISTENING not in listening():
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
    xvfb, display = start_x_server()
    env = {k: v for k, v in os.environ.items()
           if k not in ("XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY",
                        "QT_SCALE_FACTOR", "QT_FONT_DPI")}
    env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb")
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--in-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if not args.in_namespace:
        for tool in ("Xvfb", "trayer", "ip", "ss", "unshare"):
            if not shutil.which(tool):
                print(f"missing tool: {tool}", file=sys.stderr)
                return 1
        argv = ["unshare", "-rn", sys.executable, os.path.abspath(__file__),
                "--program", os.path.abspath(args.program), "--in-namespace"]
        return subprocess.run(argv, timeout=OVERALL_TIMEOUT_S + 30).returncode

    signal.alarm(OVERALL_TIMEOUT_S)
    try:
        run(args.program)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print("PASS", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
