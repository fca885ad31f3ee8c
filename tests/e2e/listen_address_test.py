#!/usr/bin/env python3
"""Where the built program listens when the machine has several interfaces.

In a network namespace of its own the test makes two interfaces (veth pairs),
a bridge-like one listed first (10.55.0.2/24) and a LAN one second
(192.168.77.5/24). With a default route on the LAN interface the program must
listen on 192.168.77.5 and show that address in its connection code; with no
default route, on the first interface that is up. The listening socket is read
from the kernel (ss) and the code from the screen (zbarimg). Nothing is sent
to any of these addresses: the program only binds and listens.

Usage: listen_address_test.py --program PATH
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Failure, listening_addresses, program_home,  # noqa: E402
                         program_test_main, start_xvfb, wait_for, x11_env)

PORT = 8080
OVERALL_TIMEOUT_S = 60
BRIDGE = ("ulvbr0", "ulvbr1", "10.55.0.2/24")
LAN = ("ulvlan0", "ulvlan1", "192.168.77.5/24")
LAN_GATEWAY = "192.168.77.1"


def ip(*argv):
    subprocess.run(["ip", *argv], check=True, timeout=10)


def make_interfaces():
    ip("link", "set", "lo", "up")
    # Made in this order, the bridge-like interface is listed first.
    for name, peer, address in (BRIDGE, LAN):
        ip("link", "add", name, "type", "veth", "peer", "name", peer)
        ip("addr", "add", address, "dev", name)
        ip("link", "set", peer, "up")
        ip("link", "set", name, "up")


class Desktop:
    def __init__(self, workdir):
        self.workdir = workdir
        self.xvfb, display = start_xvfb(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.env = x11_env(display)

    def connection_codes(self):
        shot = os.path.join(self.workdir, "screen.png")
        if subprocess.run(["import", "-window", "root", shot], env=self.env,
                          capture_output=True, timeout=10).returncode != 0:
            return None
        result = subprocess.run(["zbarimg", "--quiet", "--raw", shot], capture_output=True,
                                text=True, timeout=10)
        return result.stdout.splitlines() if result.returncode == 0 else None

    def stop(self):
        self.xvfb.terminate()
        self.xvfb.wait(timeout=10)


def expect_program_on(desktop, program, address, case):
    """Starts the program with the server set to start, and checks where it listens."""
    home = tempfile.mkdtemp(dir=desktop.workdir)
    env = dict(desktop.env, **program_home(home, {"app_Startup": 8}))
    log = open(os.path.join(home, "program.log"), "wb")
    process = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        listening = wait_for("the program to listen", 15,
                             lambda: process.poll() is None and listening_addresses())
        if listening != [f"{address}:{PORT}"]:
            raise Failure(f"{case}: the program listens on {listening}, expected "
                          f"{address}:{PORT}")
        code = f"**{address}*{PORT}*"
        shown = wait_for("a connection code on the screen", 10, desktop.connection_codes, 0.5)
        if shown != [code]:
            raise Failure(f"{case}: the screen shows {shown}, expected [{code!r}]")
        print(f"{case}: listens on {address}:{PORT} and shows {code!r}", flush=True)
    finally:
        process.terminate()
        process.wait(timeout=10)
        log.close()


def run(program):
    make_interfaces()
    workdir = tempfile.mkdtemp(prefix="ulvex-address-")
    desktop = Desktop(workdir)
    try:
        ip("route", "add", "default", "via", LAN_GATEWAY, "dev", LAN[0])
        expect_program_on(desktop, program, "192.168.77.5", "default route on the second interface")
        ip("route", "del", "default")
        expect_program_on(desktop, program, "10.55.0.2", "no default route")
    finally:
        desktop.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(program_test_main(run, ("Xvfb", "import", "zbarimg", "ss"), OVERALL_TIMEOUT_S))
