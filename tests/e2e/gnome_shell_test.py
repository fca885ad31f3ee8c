#!/usr/bin/python3
"""The built program typing through its GNOME Shell extension into a real,
headless GNOME Shell, driven from outside as a user and a scanner would.

The Shell runs in namespaces of the test's own (mount: buses of its own;
network: loopback alone), with the extension installed in its user's data
folder and enabled in its settings, and this build of the program named as
the one that may type. The program starts in it with keyboard output on, in
UTF-8. A GTK 4 entry, then a GTK 3 entry with both cores busy, take the focus; a device sends a
scan with CJK, accents and Return, then 1,000 mixed characters in scans of
50 each ending in Return, and the entry must come to hold exactly that text.
Then a caller that is not the program must be refused by the extension, and
while the Shell's screen shield is up a scan must type nothing; after it is
gone again, the next scan is typed. Last, the GTK 3 entry gets a scan with
Caps Lock on, with a Shift held (its Return once Shift is let go) and with
the layouts us,ru and Russian active; each state must be as before after.

The Shell's lock screen exists only with a display manager and a systemd
seat, so the run stands in both (fake_display_manager.py, /run/systemd/seats
in its own /run), and asks org.gnome.Shell.ScreenShield to lock. The Shell's
notification service runs as a session's bus would start it, so that the
program's notice of the lock is a notification: the field must still hold
the focus after the unlock.

Usage: gnome_shell_test.py --program PATH
"""

import argparse
import os
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Failure, busy_cores, desktop_program_env, expect_running,  # noqa: E402
                         expect_text, fail_after, log, run_scenario, stop_processes, wait_for,
                         wait_until_accepting)
from gnome_shell_session import (EXTENSION_INTERFACE, EXTENSION_NAME,  # noqa: E402
                                 EXTENSION_PATH, FIELD_TITLE, GtkField, HeadlessGnomeShell,
                                 enter_private_run, missing_tools)
from scan_texts import in_scans, mixed_text  # noqa: E402

from gi.repository import GLib  # noqa: E402

LOOPBACK = "127.0.0.1"
PORT = 8080
# Server started two seconds after start, keyboard output on, UTF-8.
SETTINGS = {"app_Startup": 8, "app_Keyboard_Output": 1, "app_Encoding": 3}
OVERALL_TIMEOUT_S = 150
TYPING_TIMEOUT_S = 30
SCAN = ("扫描结果：Crème brûlée à la café, ﾊﾝｶｸ ｶﾀｶﾅ 12345\r\n",
        "扫描结果：Crème brûlée à la café, ﾊﾝｶｸ ｶﾀｶﾅ 12345\n")
MIXED_LENGTH = 1000
MIXED_SCAN_LENGTH = 50
# Typed in each of the user's keyboard states: letters of both cases, which
# Caps Lock, Shift and a Russian layout would turn into others as keys.
STATE_SCAN = ("Scan AbC xyz 扫描 é 42\r", "Scan AbC xyz 扫描 é 42\n")
CAPS_LOCK = 0xffe5
SHIFT_L = 0xffe1
SHIFT_MASK = 1
LOCK_MASK = 2
# How long a scan sent while locked is watched for keys that must not come.
LOCKED_WATCH_S = 3.0


def mixed_scans(seed):
    return in_scans(mixed_text(MIXED_LENGTH, seed=seed), MIXED_SCAN_LENGTH)


class Scenario:
    def __init__(self, program, workdir):
        self.program_path = os.path.abspath(program)
        self.workdir = workdir
        self.shell = HeadlessGnomeShell(workdir, self.program_path, input_sources=("us", "ru"))
        self.program = None
        self.client = None
        self.hogs = []

    def run(self):
        self.shell.start()
        self.shell.start_notifications()
        env = desktop_program_env(self.shell.client_env("ulvex-tcp-server"), self.workdir,
                                  SETTINGS)
        self.program = self.shell.spawn("ulvex-tcp-server", [self.program_path], env=env)
        wait_until_accepting(LOOPBACK, PORT, 20, lambda: expect_running(self.program))
        self.client = socket.create_connection((LOOPBACK, PORT), timeout=5)
        for version in ("4", "3"):
            field = GtkField(self.shell, version)
            field.start()
            if version == "3":
                # The second round on a busy machine.
                self.hogs = busy_cores()
                log("both cores busy from here on")
            self.type_into(field, seed=int(version))
            if version == "4":
                self.refuse_other_caller(field)
                self.type_nothing_while_locked(field)
            else:
                self.type_in_keyboard_states(field)
            field.stop()
        expect_running(self.program)

    def send(self, field, expected, sent, what):
        started = time.monotonic()
        self.client.sendall(sent.encode("utf-8"))
        expect_text(field.text, expected, TYPING_TIMEOUT_S, settle_s=0.5)
        log(f"{field.name}: {what}, held exactly {time.monotonic() - started - 0.5:.2f} s "
            "after sending")

    def type_into(self, field, seed):
        sent, expected = SCAN
        self.send(field, expected, sent, "the CJK and accents scan")
        scans = mixed_scans(seed)
        expected += "".join(scan + "\n" for scan in scans)
        self.send(field, expected, "".join(scan + "\r" for scan in scans),
                  f"{MIXED_LENGTH:,} mixed characters in {len(scans)} scans")
        field.expected = expected

    def refuse_other_caller(self, field):
        # This script is not the program: every method must be refused.
        for method, parameters in (("CommitText", GLib.Variant("(s)", ("refused",))),
                                   ("PressKeys", GLib.Variant("(au)", ([0x61, 0xff0d],))),
                                   ("TakesText", None)):
            try:
                answer = self.shell.call(EXTENSION_NAME, EXTENSION_PATH, EXTENSION_INTERFACE,
                                         method, parameters)
            except GLib.Error as error:
                if f"{EXTENSION_INTERFACE}.NotAllowed" not in error.message:
                    raise Failure(f"{method} from another caller failed otherwise: "
                                  f"{error.message}") from None
                continue
            raise Failure(f"{method} from another caller was answered: {answer!r}")
        expect_text(field.text, field.expected, 1, settle_s=1.0)
        log("a caller that is not the program is refused, nothing typed")

    def type_nothing_while_locked(self, field):
        self.shell.lock()
        log("the screen shield is up")
        self.client.sendall("locked 锁定\r".encode("utf-8"))
        time.sleep(LOCKED_WATCH_S)
        if field.text() != field.expected:
            raise Failure(f"typed while locked: {field.text()[len(field.expected):]!r}")
        self.shell.unlock()
        log(f"nothing typed in {LOCKED_WATCH_S} s while locked")
        # The program's notice of the lock is one of the desktop's
        # notifications, which leave the focus where it was.
        wait_for("the text field to hold the focus again", 5,
                 lambda: self.shell.focus() == (FIELD_TITLE, True))
        sent, typed = "unlocked 解锁\r", "unlocked 解锁\n"
        self.send(field, field.expected + typed, sent, "a scan after the unlock")

    def type_in_keyboard_states(self, field):
        """The user's keyboard states change nothing of what arrives, and
        are as the user left them afterwards. Keys wait while the user holds
        Shift, which would make Return Shift+Return: the text comes at once,
        the Return once Shift is let go."""
        us = (False, 0, "us")
        states = [
            ("Caps Lock on", lambda: self.shell.tap(CAPS_LOCK), lambda: self.shell.tap(CAPS_LOCK),
             (True, LOCK_MASK, "us"), False),
            ("a Shift held", lambda: self.shell.press(SHIFT_L, True),
             lambda: self.shell.press(SHIFT_L, False), (False, SHIFT_MASK, "us"), True),
            ("us,ru with Russian active", lambda: self.shell.activate_input_source(1),
             lambda: self.shell.activate_input_source(0), (False, 0, "ru"), False),
        ]
        if self.shell.keyboard_state() != us:
            raise Failure(f"the keyboard starts as {self.shell.keyboard_state()}, not {us}")
        sent, typed = STATE_SCAN
        for name, enter, leave, state, keys_wait in states:
            enter()
            wait_for(f"the keyboard state {name}", 5, lambda: self.shell.keyboard_state() == state)
            if keys_wait:
                self.send(field, field.expected + typed[:-1], sent, f"a scan with {name}, "
                          "all but its Return")
            else:
                self.send(field, field.expected + typed, sent, f"a scan with {name}")
            if self.shell.keyboard_state() != state:
                raise Failure(f"after typing with {name} the keyboard is "
                              f"{self.shell.keyboard_state()}, not {state}")
            leave()
            wait_for("the keyboard as it was", 5, lambda: self.shell.keyboard_state() == us)
            field.expected += typed
            if keys_wait:
                expect_text(field.text, field.expected, TYPING_TIMEOUT_S, settle_s=0.5)
                log(f"{field.name}: its Return came once Shift was let go")

    def stop(self):
        stop_processes(self.hogs)
        if self.client:
            self.client.close()
        self.shell.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--inside-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if not args.inside_namespace:
        missing = missing_tools()
        if missing:
            print(f"FAIL: not installed: {missing}", flush=True)
            return 1
        # Mount and network namespaces of our own, not a user namespace: the
        # tmpfs over /run and loopback alone need real root.
        argv = ["unshare", "-m", "-n", sys.executable, os.path.abspath(__file__),
                "--inside-namespace", "--program", os.path.abspath(args.program)]
        os.execvp(argv[0], argv)

    enter_private_run()
    os.system("ip link set lo up")
    fail_after(OVERALL_TIMEOUT_S, f"the whole run took more than {OVERALL_TIMEOUT_S} s")
    workdir = tempfile.mkdtemp(prefix="ulvex-gnome-e2e-")
    scenario = Scenario(args.program, workdir)
    return run_scenario(workdir, scenario.run, scenario.stop,
                        lambda: print(scenario.shell.logs(), flush=True))


if __name__ == "__main__":
    sys.exit(main())
