#!/usr/bin/python3
"""The built program typing through the desktop portal into a real, headless
GNOME Shell, driven from outside as a user and a scanner would.

The Shell runs as for the extension's test (gnome_shell_session.py), with the
program's extension installed but not enabled, so that typing falls to the
RemoteDesktop portal (xdg-desktop-portal with its GNOME backend). GNOME 43
has version 1 of it: a permission dialog comes at every start, over the
program's window and holding the focus, and the user answers it here with
the test's own pointer.

First the dialog is dismissed: a scan types nothing, the user is told once,
and the program goes on receiving; switching keyboard output off and on from
the menu asks again, and once allowed a scan is typed. Then the program
starts again and the dialog is allowed. A GTK 4 entry, then a GTK 3 entry
with both cores busy, get scans of ASCII, accents, Cyrillic, Greek, CJK,
half-width katakana and Return, then 1,000 mixed characters; while the
screen is locked (as for the extension's test, fake_display_manager.py), a
scan types nothing and the user is told once. The desktop types only what
the active layout has: the rest is left out, with the layout notice once.
The GTK 3 entry then gets a scan with us,ru and Russian active: its Cyrillic
arrives, its Latin letters do not (the desktop types in the active layout
only), and the layout is as before afterwards; then a scan with Caps Lock
on. Last the program starts minimized, and the dialog must come up on its
own, not hidden with the program's window.

The desktop tells a program without the focus nothing of Caps Lock, but
lights the keyboards' Caps Lock lights from it, and the kernel shows those
under /sys/class/leds; a headless Shell has no keyboard with a light, so the
program runs with a folder of the test's own there, whose one Caps Lock
light the test sets as the Shell's Caps Lock is.

With --held-shift it also gets a scan while a Shift is held. That fails
today: the desktop applies the held Shift to the keys it types, and tells a
program without the focus nothing of it (README, "Keyboard output"); so it
is not part of the registered run.

Usage: gnome_portal_test.py --program PATH [--held-shift]
"""

import argparse
import os
import signal
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import (Failure, busy_cores, desktop_program_env, expect_running,  # noqa: E402
                         expect_text, log, run_scenario, stop_processes, wait_for,
                         wait_until_accepting)
from gnome_shell_session import (FIELD_TITLE, PORTAL_LIBEXEC, GtkField,  # noqa: E402
                                 HeadlessGnomeShell, enter_private_run, missing_tools)
from scan_texts import mixed_text  # noqa: E402

LOOPBACK = "127.0.0.1"
PORT = 8080
# Server started two seconds after start, keyboard output on, UTF-8.
SETTINGS = {"app_Startup": 8, "app_Keyboard_Output": 1, "app_Encoding": 3}
STARTUP_MINIMIZED = 4
OVERALL_TIMEOUT_S = 150
TYPING_TIMEOUT_S = 30
PROGRAM_TITLE = "Ulvex TCP Server"
# What the layouts type, as the desktop's keymaps hold them.
US = set(chr(c) for c in range(0x20, 0x7f))
RU_LETTERS = "ёйцукенгшщзхъфывапролджэячсмитьбю"
RU = set(RU_LETTERS + RU_LETTERS.upper() + "1234567890" + '!"№;%:?*()-_=+\\/., ')
SCANS = ["Code-128 ABC-abc 0042 !@#$%^&*()_+{}|:\"<>?~`[]\\;',./=\r",
         "Crème brûlée à la café ÀÉÎÕÜ ß\r",
         "Привет Мир ЁЖЩ αβγ ΔΣΩ 42\r",
         "扫描结果：中文 ﾊﾝｶｸ ｶﾀｶﾅ 12345\r"]
MIXED_LENGTH = 1000
MIXED_SCAN_LENGTH = 50
# Letters of both cases, digits and Return: what Caps Lock, Shift and a
# Russian layout would turn into others.
STATE_SCAN = "Scan AbC xyz 42 Привет ЁЖ é 扫描\r"
CAPS_LOCK = 0xffe5
SHIFT_L = 0xffe1
F10, RETURN, RIGHT, DOWN = 0xffc7, 0xff0d, 0xff53, 0xff54
# A menu opened by a key takes the next once it is shown.
MENU_KEY_PAUSE_S = 0.3
SHIFT_MASK = 1
LOCK_MASK = 2
# The keyboards' lights the program sees: a folder of the test's own in a
# mount namespace of the program's own, with one keyboard's Caps Lock light.
CAPS_LOCK_LIGHT = "/sys/class/leds/input9::capslock/brightness"
KEYBOARD_LIGHTS = ("mount -t tmpfs keyboard-lights /sys/class"
                   f" && mkdir -p {os.path.dirname(CAPS_LOCK_LIGHT)}"
                   f" && echo 0 > {CAPS_LOCK_LIGHT} && exec \"$0\"")
# How long a scan after the refusal, or while locked, is watched for keys
# that must not come.
REFUSED_WATCH_S = 2.0
LOCKED_WATCH_S = 2.0


def typed(text, layout):
    """What the desktop types of text with layout active: its own characters,
    Return as a line break in the entry."""
    return "".join("\n" if c == "\r" else c for c in text if c == "\r" or c in layout)


def mixed_scans(seed):
    text = mixed_text(MIXED_LENGTH, seed=seed)
    return [text[i:i + MIXED_SCAN_LENGTH] + "\r" for i in range(0, len(text), MIXED_SCAN_LENGTH)]


class Scenario:
    def __init__(self, program, workdir, held_shift):
        self.held_shift = held_shift
        self.program_path = os.path.abspath(program)
        self.workdir = workdir
        self.shell = HeadlessGnomeShell(workdir, self.program_path, input_sources=("us", "ru"),
                                        extension=False)
        self.program = None
        self.client = None
        self.hogs = []
        self.runs = 0

    def start_program(self, settings=SETTINGS):
        self.runs += 1
        env = desktop_program_env(self.shell.client_env("ulvex-tcp-server"), self.workdir,
                                  settings)
        self.program = self.shell.spawn(
            f"ulvex-tcp-server-{self.runs}",
            ["unshare", "-m", "sh", "-c", KEYBOARD_LIGHTS, self.program_path], env=env)
        wait_until_accepting(LOOPBACK, PORT, 20, self.check_program_runs)
        self.client = socket.create_connection((LOOPBACK, PORT), timeout=5)

    def light_caps_lock(self):
        """The program's Caps Lock light as the Shell's Caps Lock is."""
        with open(f"/proc/{self.program.pid}/root{CAPS_LOCK_LIGHT}", "w") as light:
            light.write("1\n" if self.shell.keyboard_state()[0] else "0\n")

    def check_program_runs(self):
        expect_running(self.program)

    def stop_program(self):
        self.client.close()
        self.program.terminate()
        self.program.wait(timeout=5)

    def answer_dialog(self, allow, parent=PROGRAM_TITLE):
        self.shell.answer_portal_dialog(allow, parent, self.check_program_runs)
        log(f"the permission dialog {'allowed' if allow else 'dismissed'}")

    def notices(self):
        """The program's notices so far, among the desktop's notifications."""
        return [body for title, body in self.shell.notifications() if title == PROGRAM_TITLE]

    def run(self):
        self.shell.start()
        self.shell.start_notifications()
        self.shell.start_portal()
        # The program reads the layouts from the keymap the desktop gives
        # the keyboard of its seat.
        self.shell.plug_user_keyboard()
        field = GtkField(self.shell, "4")
        field.start()
        field.expected = ""
        self.refused(field)
        told_before = len(self.notices())
        self.start_program()
        self.answer_dialog(allow=True)
        # The desktop gives the focus back to the program's window.
        if self.shell.focus() != (FIELD_TITLE, True):
            self.shell.focus_field()
        self.type_into(field, seed=4)
        self.type_nothing_while_locked(field)
        field.stop()
        field = GtkField(self.shell, "3")
        field.start()
        field.expected = ""
        # The second round on a busy machine.
        self.hogs = busy_cores()
        log("both cores busy from here on")
        self.type_into(field, seed=3)
        self.type_in_keyboard_states(field)
        layout_notices = [n for n in self.notices()[told_before:]
                          if "keyboard layout" in n or "键盘布局" in n]
        if len(layout_notices) != 1:
            raise Failure(f"the layout notice came {len(layout_notices)} times in a run: "
                          f"{self.notices()}")
        log("the layout notice came once in a run")
        self.stop_program()
        # Started minimized (this desktop has no tray): the dialog comes on
        # its own, not hidden with the window.
        self.start_program(dict(SETTINGS, app_Startup=SETTINGS["app_Startup"] | STARTUP_MINIMIZED))
        self.answer_dialog(allow=True, parent=None)
        self.shell.focus_field()
        self.send(field, "minimized 42\r", US, "a scan with the program started minimized")
        field.stop()
        self.check_program_runs()

    def refused(self, field):
        """A dismissed dialog: nothing typed, the user told once, and the
        program goes on receiving."""
        self.start_program()
        self.answer_dialog(allow=False)
        before = self.notices()
        for _ in range(2):
            self.client.sendall("refused 42\r".encode("utf-8"))
        time.sleep(REFUSED_WATCH_S)
        if field.text():
            raise Failure(f"typed after the dialog was dismissed: {field.text()!r}")
        told = [n for n in self.notices() if n not in before]
        if len(told) != 1 or "keyboard output" not in told[0] and "键盘输出" not in told[0]:
            raise Failure(f"after the dismissed dialog the user was told {told!r}")
        # Still receiving: a new device is answered.
        socket.create_connection((LOOPBACK, PORT), timeout=5).close()
        self.check_program_runs()
        log(f"dismissed: nothing typed, told once ({told[0]!r})")
        # As the notice says: switching output off and on asks again.
        self.switch_output(on=False)
        self.switch_output(on=True)
        self.answer_dialog(allow=True)
        if self.shell.focus() != (FIELD_TITLE, True):
            self.shell.focus_field()
        self.send(field, "asked again 42\r", US, "a scan once asked again and allowed")
        self.stop_program()

    def switch_output(self, on):
        """Settings > Keyboard output > Off or On, from the keyboard."""
        self.shell.activate(PROGRAM_TITLE)
        # F10 selects the menu bar's first menu; Settings is the second, and
        # Keyboard output its fourth item.
        for key in [F10, RIGHT, DOWN, DOWN, DOWN, DOWN, RIGHT] + [DOWN] * on + [RETURN]:
            self.shell.tap(key)
            time.sleep(MENU_KEY_PAUSE_S)
        log(f"keyboard output switched {'on' if on else 'off'} from the menu")

    def type_nothing_while_locked(self, field):
        """Nothing reaches the lock screen's password field, the user is told
        once, and typing goes on after the unlock."""
        before = self.notices()
        self.shell.lock()
        self.client.sendall("locked 42\r".encode("utf-8"))
        time.sleep(LOCKED_WATCH_S)
        if field.text() != field.expected:
            raise Failure(f"typed while locked: {field.text()[len(field.expected):]!r}")
        self.shell.unlock()
        told = [n for n in self.notices() if n not in before]
        if len(told) != 1 or "locked" not in told[0] and "锁定" not in told[0]:
            raise Failure(f"after a scan while locked the user was told {told!r}")
        log(f"nothing typed in {LOCKED_WATCH_S} s while locked, told once ({told[0]!r})")
        # The notice is one of the desktop's notifications, which leave the
        # focus where it was.
        wait_for("the text field to hold the focus again", 5,
                 lambda: self.shell.focus() == (FIELD_TITLE, True))
        self.send(field, "unlocked 42\r", US, "a scan after the unlock")

    def send(self, field, sent, layout, what):
        started = time.monotonic()
        field.expected += typed(sent, layout)
        self.client.sendall(sent.encode("utf-8"))
        expect_text(field.text, field.expected, TYPING_TIMEOUT_S, settle_s=0.5)
        log(f"{field.name}: {what}, held exactly {time.monotonic() - started - 0.5:.2f} s "
            "after sending")

    def type_into(self, field, seed):
        for scan in SCANS:
            self.send(field, scan, US, f"the scan {scan[:12]!r}…")
        self.send(field, "".join(mixed_scans(seed)), US,
                  f"{MIXED_LENGTH:,} mixed characters in scans of {MIXED_SCAN_LENGTH}")

    def type_in_keyboard_states(self, field):
        """The user's keyboard states change nothing of what arrives of the
        active layout's characters, and are as the user left them. A held
        Shift only with --held-shift (see the top)."""
        us = (False, 0, "us")
        states = [("us,ru with Russian active", lambda: self.shell.activate_input_source(1),
                   lambda: self.shell.activate_input_source(0), (False, 0, "ru"), RU),
                  ("Caps Lock on", lambda: self.shell.tap(CAPS_LOCK),
                   lambda: self.shell.tap(CAPS_LOCK), (True, LOCK_MASK, "us"), US)]
        if self.held_shift:
            states.append(("a Shift held", lambda: self.shell.press(SHIFT_L, True),
                           lambda: self.shell.press(SHIFT_L, False), (False, SHIFT_MASK, "us"),
                           US))
        if self.shell.keyboard_state() != us:
            raise Failure(f"the keyboard starts as {self.shell.keyboard_state()}, not {us}")
        for name, enter, leave, state, layout in states:
            enter()
            wait_for(f"the keyboard state {name}", 5, lambda: self.shell.keyboard_state() == state)
            self.light_caps_lock()
            self.send(field, STATE_SCAN, layout, f"a scan with {name}")
            if self.shell.keyboard_state() != state:
                raise Failure(f"after typing with {name} the keyboard is "
                              f"{self.shell.keyboard_state()}, not {state}")
            leave()
            wait_for("the keyboard as it was", 5, lambda: self.shell.keyboard_state() == us)
            self.light_caps_lock()
        # Back on us, the Latin letters are typed again.
        self.send(field, STATE_SCAN, US, "a scan back on us")

    def stop(self):
        stop_processes(self.hogs)
        if self.client:
            self.client.close()
        self.shell.stop()


def on_timeout(signum, frame):
    raise Failure(f"the whole run took more than {OVERALL_TIMEOUT_S} s")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--held-shift", action="store_true",
                        help="also a scan while Shift is held, which this desktop's portal "
                             "does not type through exactly yet (see the README)")
    parser.add_argument("--inside-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()

    if not args.inside_namespace:
        missing = missing_tools() + [
            program for program in ("xdg-desktop-portal", "xdg-desktop-portal-gnome",
                                    "xdg-permission-store")
            if not os.path.exists(os.path.join(PORTAL_LIBEXEC, program))]
        if missing:
            print(f"FAIL: not installed: {missing}", flush=True)
            return 1
        # Mount and network namespaces of our own (see gnome_shell_test.py).
        argv = ["unshare", "-m", "-n", sys.executable, os.path.abspath(__file__),
                "--inside-namespace", "--program", os.path.abspath(args.program)]
        if args.held_shift:
            argv.append("--held-shift")
        os.execvp(argv[0], argv)

    enter_private_run()
    os.system("ip link set lo up")
    signal.signal(signal.SIGALRM, on_timeout)
    signal.alarm(OVERALL_TIMEOUT_S)
    workdir = tempfile.mkdtemp(prefix="ulvex-gnome-portal-e2e-")
    scenario = Scenario(args.program, workdir, args.held_shift)
    return run_scenario(workdir, scenario.run, scenario.stop,
                        lambda: print(scenario.shell.logs(), flush=True))


if __name__ == "__main__":
    sys.exit(main())
