#!/usr/bin/python3
"""The program's tray on a Wayland desktop, driven as a StatusNotifierItem
tray drives it over D-Bus.

A headless sway runs the session, a tray of the test's own (a
StatusNotifierWatcher) sits on a private session bus, and the program starts
hidden into the tray. Its icon must register with the tray while its window
leaves the screen; the icon's menu must be handed to the tray, in the
interface language. A click on the icon brings the window back as a native
Wayland window; in a second run, the menu's Exit ends the program.

Usage: wayland_tray_test.py --program PATH
"""

import argparse
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile

import dbus

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_support import Failure, log, wait_for  # noqa: E402
from wayland_session import HeadlessSway, missing_tools  # noqa: E402

MAIN_WINDOW_TITLE = "Ulvex TCP Server"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
WATCHER = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                       "fake_status_notifier_watcher.py")
OVERALL_TIMEOUT_S = 90


class TrayRun:
    """One start of the program, hidden into the tray, in Chinese or English."""

    def __init__(self, program, workdir, language):
        self.program_path = program
        self.workdir = workdir
        self.language = language
        self.session = HeadlessSway(workdir)
        self.bus_daemon = None
        self.watcher = None
        self.program = None
        self.bus = None
        self.watcher_log = os.path.join(workdir, "watcher.log")

    def start(self):
        self.session.start()
        self.bus_daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self.bus_daemon.stdout.readline().strip()
        env = self.session.client_env("ulvex-tcp-server", qt_platform=None)
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.watcher = subprocess.Popen([WATCHER, "--log", self.watcher_log], env=env)
        self.bus = dbus.bus.BusConnection(address)
        wait_for("the tray", 10,
                 lambda: self.bus.name_has_owner("org.kde.StatusNotifierWatcher"))

        config = os.path.join(self.workdir, "config", "Orvane")
        os.makedirs(config)
        with open(os.path.join(config, "Ulvex TCP Server V1.5.conf"), "w") as f:
            # Hidden into the tray after start.
            f.write(f"[General]\napp_Startup=4\napp_Language={self.language}\n")
        env.update(HOME=self.workdir, XDG_CONFIG_HOME=os.path.join(self.workdir, "config"))
        self.program = self.session.spawn("ulvex-tcp-server", [self.program_path], env=env)

    def item(self):
        """The program's icon, once it has registered with the tray."""
        def registered():
            self.check_program_runs()
            if not os.path.exists(self.watcher_log):
                return None
            with open(self.watcher_log) as f:
                line = f.readline().split()
            return line or None
        sender, service = wait_for("the icon to register with the tray", 15, registered)
        path = service if service.startswith("/") else "/StatusNotifierItem"
        return self.bus.get_object(sender, path)

    def main_window_shown(self):
        return any(shell == "xdg_shell" and title == MAIN_WINDOW_TITLE
                   for shell, title, _ in self.session.windows())

    def check_program_runs(self):
        if self.program.poll() is not None:
            raise Failure(f"the program ended with status {self.program.returncode}")

    def exit_item(self, item):
        """The id and label of the one entry of the menu the icon hands over."""
        menu_path = item.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
        if str(menu_path) == "/NO_DBUSMENU":
            raise Failure("the icon hands no menu to the tray")
        menu = self.bus.get_object(item.bus_name, menu_path)
        _, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
        entries = [(int(child[0]), str(child[1].get("label", "")))
                   for child in layout[2] if child[1].get("visible", True)]
        if len(entries) != 1:
            raise Failure(f"the menu holds {entries}, expected one entry")
        return menu, entries[0]

    def stop(self):
        self.session.stop()
        for process in (self.watcher, self.bus_daemon):
            if process and process.poll() is None:
                process.terminate()
                process.wait()


@contextlib.contextmanager
def tray_run(program, workdir, language):
    """A started TrayRun in a folder of its own; its session's logs are
    printed when what runs in it fails, and it is stopped in any case."""
    run = TrayRun(program, workdir, language=language)
    os.makedirs(run.workdir)
    try:
        run.start()
        yield run
    except BaseException:
        print(run.session.logs(), flush=True)
        raise
    finally:
        run.stop()


def restore_with_a_click(program, workdir):
    with tray_run(program, os.path.join(workdir, "click"), language=0) as run:
        item = run.item()
        wait_for("the window to leave the screen", 10, lambda: not run.main_window_shown())
        log("hidden into the tray, the icon registered")
        _, (_, label) = run.exit_item(item)
        if label != "Exit":
            raise Failure(f"the English menu reads {label!r}")
        log("the tray holds the menu: 'Exit'")
        item.Activate(0, 0, dbus_interface=ITEM)
        wait_for("the window to come back", 10, run.main_window_shown)
        run.check_program_runs()
        log("a click on the icon brought the window back")


def exit_from_the_menu(program, workdir):
    with tray_run(program, os.path.join(workdir, "exit"), language=1) as run:
        item = run.item()
        wait_for("the window to leave the screen", 10, lambda: not run.main_window_shown())
        menu, (exit_id, label) = run.exit_item(item)
        if label != "退出":
            raise Failure(f"the Chinese menu reads {label!r}")
        log("the tray holds the menu: '退出'")
        menu.Event(exit_id, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
                   dbus_interface=MENU)
        wait_for("the program to end", 10, lambda: run.program.poll() is not None)
        if run.program.returncode != 0:
            raise Failure(f"the program ended with status {run.program.returncode}")
        log("Exit in the tray's menu ended the program")


def on_timeout(signum, frame):
    raise Failure(f"the whole run took more than {OVERALL_TIMEOUT_S} s")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    missing = missing_tools("swaymsg", "dbus-daemon")
    if missing:
        print(f"FAIL: not installed: {missing}", flush=True)
        return 1
    signal.signal(signal.SIGALRM, on_timeout)
    signal.alarm(OVERALL_TIMEOUT_S)
    workdir = tempfile.mkdtemp(prefix="ulvex-wl-tray-")
    # Each run's sway, as nobody, must get through to its own folder in here.
    os.chmod(workdir, 0o711)
    try:
        restore_with_a_click(os.path.abspath(args.program), workdir)
        exit_from_the_menu(os.path.abspath(args.program), workdir)
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
        print(f"kept for a look: {workdir}", flush=True)
        return 1
    finally:
        signal.alarm(0)
    shutil.rmtree(workdir)
    log("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
