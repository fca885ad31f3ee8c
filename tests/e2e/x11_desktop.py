"""The desktop the black-box scenarios run the program on: a virtual X
server with a tray and a window manager, a loopback-only network, clients
that connect as scanners do, a window of the test's own that receives the
typed keys, and the program's windows as a user sees them."""

import os
import socket
import subprocess
import time

from e2e_support import (Failure, bring_up_loopback, expect_running, expect_text, log, read_text,
                         spawn_logged, start_x_session, stop_processes, wait_for,
                         wait_until_accepting, write_settings)
from x_tools import (TRAY_ICON_SIZE, give_focus, run_x_tool, start_tray, tray_icon,
                     window_geometry)

LOOPBACK = "127.0.0.1"
PORT = 8080
CONNECTION_CODE = "**127.0.0.1*8080*"
MAIN_WINDOW_TITLE = "Ulvex TCP Server"
# Message boxes are captioned with the application's title too; the window
# manager's type tells them from the main window.
BOX_TITLE = MAIN_WINDOW_TITLE
ABOUT_BOX_TITLE = "关于Ulvex TCP Server"
FOCUS_FIELD_TITLE = "ulvex e2e focus field"

# The whole run stops by itself within this, whatever hangs.
OVERALL_TIMEOUT_S = 60
# Typing goes through a small pool of spare keycodes, each rebind waiting
# for clients to fetch the new map: a line takes a few seconds.
TYPING_TIMEOUT_S = 20
# Once the expected text is there, nothing more may follow in this time.
SETTLE_S = 1.0


class Desktop:
    def __init__(self, program, focus_field, close_window, workdir):
        self.program_path = program
        self.focus_field_path = focus_field
        self.close_window_path = close_window
        self.workdir = workdir
        self.children = []  # (name, Popen), stopped in reverse order
        self.clients = []
        self.env = None
        self.program = None
        self.typed_path = os.path.join(workdir, "typed.txt")
        self.loopback_up = False

    # --- the isolated desktop -------------------------------------------

    def bring_up_loopback(self):
        self.loopback_up = True
        bring_up_loopback()

    def write_settings(self, settings):
        write_settings(os.path.join(self.workdir, "config"), settings)

    def autostart_entry(self):
        return os.path.join(self.workdir, "config", "autostart", "ulvex-tcp-server.desktop")

    def start_x_server(self):
        out = open(os.path.join(self.workdir, "Xvfb.log"), "wb")
        home = os.path.join(self.workdir, "home")
        xvfb, self.env = start_x_session(self.workdir, home, stdout=out, stderr=subprocess.STDOUT)
        out.close()
        self.children.append(("Xvfb", xvfb))
        log(f"Xvfb on {self.env['DISPLAY']}")
        os.makedirs(home)

    def spawn(self, name, argv, **kwargs):
        process = spawn_logged(os.path.join(self.workdir, f"{name}.log"), argv,
                               kwargs.pop("env", self.env), **kwargs)
        self.children.append((name, process))
        return process

    def x(self, *argv, timeout_s=10):
        """Runs an X client tool, returning its output (None on failure)."""
        return run_x_tool(self.env, argv, timeout_s)

    def visible_window(self, title, kind="NORMAL"):
        """The first visible window with this title whose type is kind
        (_NET_WM_WINDOW_TYPE_<kind>), or None."""
        found = self.x("xdotool", "search", "--onlyvisible", "--name", f"^{title}$") or ""
        for window in found.split():
            if self.window_type(window) == f"_NET_WM_WINDOW_TYPE_{kind}":
                return window
        return None

    def window_type(self, window):
        """The window's own type; the ones after it are fallbacks for window
        managers that do not know it."""
        found = self.x("xprop", "-id", window, "_NET_WM_WINDOW_TYPE") or ""
        return found.partition("=")[2].split(",")[0].strip()

    def popup_menus(self):
        """The program's menus on the screen."""
        found = self.x("xdotool", "search", "--onlyvisible", "--class", "^ulvex-tcp-server$")
        return [w for w in (found or "").split() if "_MENU" in self.window_type(w)]

    def keys(self, *names):
        self.x("xdotool", "key", "--delay", "100", *names)

    # --- the user and the devices ---------------------------------------

    def start_tray(self):
        start_tray(self.spawn, self.x)

    def start_window_manager(self):
        self.spawn("openbox", ["openbox", "--sm-disable"])
        wait_for("the window manager", 10,
                 lambda: "window id" in (self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK") or ""))

    def start_program(self):
        self.program = self.spawn("ulvex-tcp-server", [self.program_path])
        self.program_started = time.monotonic()

    def wait_for_main_window(self):
        window = wait_for("the main window", 15, lambda: self.visible_window(MAIN_WINDOW_TITLE))
        log("main window shown")
        return window

    def since_start(self):
        return time.monotonic() - self.program_started

    def tray_icon(self):
        """Where the program's icon window sits in the tray, or None."""
        found = tray_icon(self.x)
        return found[1:] if found else None

    def click_tray_icon(self, button):
        x, y = wait_for("the tray icon", 5, self.tray_icon)
        middle = TRAY_ICON_SIZE // 2
        self.x("xdotool", "mousemove", "--sync", str(x + middle), str(y + middle),
               "click", str(button))

    def expect_exit_status(self, status, timeout_s):
        try:
            self.program.wait(timeout=timeout_s)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program still runs {timeout_s} s after Exit") from None
        if self.program.returncode != status:
            raise Failure(f"the program ended with status {self.program.returncode}, "
                          f"expected {status}")
        log(f"the program ended with status {status}")

    def keeps_running(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.check_program_runs()
            time.sleep(0.2)
        log(f"the program still runs {self.since_start():.1f} s after start")

    def wait_until_listening(self):
        wait_until_accepting(LOOPBACK, PORT, 15, self.check_program_runs)

    def focus_own_window(self):
        # Below the program's window, which sits in the middle of the
        # screen, so the connection code stays in sight.
        self.spawn("focus-field", [self.focus_field_path, self.typed_path,
                                   "10", "600", "480", "120"])
        window = wait_for("the focus field", 15, lambda: self.visible_window(FOCUS_FIELD_TITLE))
        give_focus(self.x, window, "focus field")
        log("focus field has the focus")

    def geometry(self, window):
        return window_geometry(self.x, window)

    def choose_last_settings_item(self, window):
        """Opens the Settings menu from the menu bar and clicks its last item."""
        # The first menu of the bar sits at the window's top left corner; the
        # keyboard goes on from there to the next menu, Settings.
        x, y, _, _ = self.geometry(window)
        self.x("xdotool", "mousemove", "--sync", str(x + 15), str(y + 10), "click", "1")
        time.sleep(0.5)
        self.x("xdotool", "key", "Right")

        def popup():
            found = self.x("xdotool", "search", "--onlyvisible", "--class", "^ulvex-tcp-server$")
            others = [w for w in (found or "").split() if w != window]
            return others[0] if len(others) == 1 else None
        menu = wait_for("the Settings menu", 5, popup)
        x, y, width, height = self.geometry(menu)
        self.x("xdotool", "mousemove", "--sync", str(x + width // 4), str(y + height - 10),
               "click", "1")

    def answer_file_chooser(self, path):
        """Types a path into the file chooser that is open and accepts it."""
        chooser = wait_for("the file chooser", 10, lambda: self.visible_window("Save As", "DIALOG"))
        self.x("xdotool", "windowfocus", "--sync", chooser)
        time.sleep(0.3)
        self.x("xdotool", "key", "ctrl+a")
        self.x("xdotool", "type", "--delay", "20", path)
        self.x("xdotool", "key", "Return")
        wait_for("the file chooser to close", 10, lambda: not self.visible_window("Save As", "DIALOG"))
        log(f"chose {path}")

    def connect(self):
        client = socket.create_connection((LOOPBACK, PORT), timeout=5)
        self.clients.append(client)
        return client

    def typed(self):
        return read_text(self.typed_path)

    def expect_typed(self, expected):
        """The focus field must come to hold exactly `expected`, and keep it."""
        expect_text(self.typed, expected, TYPING_TIMEOUT_S, SETTLE_S)
        log(f"typed {expected!r}")

    def read_connection_code(self):
        shot = os.path.join(self.workdir, "screen.png")

        def decoded():
            if self.x("import", "-window", "root", shot) is None:
                return None
            result = subprocess.run(["zbarimg", "--quiet", "--raw", shot],
                                    capture_output=True, text=True, timeout=10)
            return result.stdout.splitlines() if result.returncode == 0 else None
        symbols = wait_for("a QR code on the screen", 10, decoded, interval_s=0.5)
        if symbols != [CONNECTION_CODE]:
            raise Failure(f"the screen shows {symbols}, expected [{CONNECTION_CODE!r}]")
        log(f"the screen shows the connection code {CONNECTION_CODE!r}")

    def check_program_runs(self):
        expect_running(self.program)

    def stop(self):
        for client in self.clients:
            client.close()
        stop_processes([process for _, process in self.children])

    def dump_logs(self):
        for name, _ in self.children:
            path = os.path.join(self.workdir, f"{name}.log")
            with open(path, errors="replace") as f:
                text = f.read().strip()
            if text:
                print(f"--- {name} output ---\n{text}", flush=True)
