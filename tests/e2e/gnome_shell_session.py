"""A headless GNOME Shell of a test's own, with the program's Shell extension
installed and enabled, and text fields in it.

It must run as root in a mount namespace of its own: /run is a fresh tmpfs
there, so that the Shell and the program meet a system bus of the test's
own at the usual path and nothing of the machine's logind, and a session bus
of the test's own. Settings are a key file of the session's own
(GSETTINGS_BACKEND=keyfile), so nothing needs dconf. Everything runs as root,
as the extension reads the caller's /proc/<pid>/exe, which only the same user
(or root) may read.
"""

import json
import os
import shutil
import subprocess
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from e2e_support import (ChildProcesses, Failure, log, read_text, stop_processes,  # noqa: E402
                         wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
EXTENSION_FOLDER = os.path.join(SOURCE, "platform", "keyboard", "gnome", "shell-extension")
EXTENSION_UUID = "ulvex-keyboard@orvane"
EXTENSION_NAME = "org.orvane.UlvexKeyboard"
EXTENSION_PATH = "/org/orvane/UlvexKeyboard"
EXTENSION_INTERFACE = "org.orvane.UlvexKeyboard1"
# An extension of the tests' own that lets them ask the Shell what holds the
# focus (org.gnome.Shell.Eval).
PROBE_FOLDER = os.path.join(HERE, "shell-probe")
PROBE_UUID = "ulvex-e2e-probe@orvane"
GTK_FIELD = os.path.join(HERE, "wayland_gtk_field.py")
FIELD_TITLE = "ulvex e2e focus field"
SYSTEM_BUS_SOCKET = "/run/dbus/system_bus_socket"
PORTAL_LIBEXEC = "/usr/libexec"
NOTIFICATION_SERVICE = "/usr/share/gnome-shell/org.gnome.Shell.Notifications"
PORTAL_DIALOG_TITLE = "Remote desktop"
# The dialog's switch that allows the keyboard, its Share and its Cancel,
# from its top right and top left corners (its size is its own).
PORTAL_ALLOW_SWITCH = (-70, 74)
PORTAL_SHARE = (-48, 22)
PORTAL_CANCEL = (50, 22)
MONITOR = "1024x768"

# A bus that lets everyone in and starts nothing: no service of the
# machine's own is ever activated on it.
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{kind}</type>
  <listen>unix:path={path}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    <allow user="*"/>
  </policy>
</busconfig>
"""


def missing_tools():
    return [tool for tool in ("gnome-shell", "dbus-daemon", "mount", "unshare")
            if shutil.which(tool) is None]


def enter_private_run():
    """In a fresh mount namespace (unshare -m), puts a tmpfs of its own over
    /run: the machine's buses and logind's state stay out of sight."""
    subprocess.run(["mount", "--make-rprivate", "/"], check=True)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", "/run"], check=True)
    os.makedirs("/run/dbus")
    # The Shell makes its lock screen only on a systemd seat.
    os.makedirs("/run/systemd/seats")


class HeadlessGnomeShell(ChildProcesses):
    def __init__(self, workdir, allowed_program, input_sources=None, extension=True):
        self.workdir = workdir
        # Without it, the program's typing falls to the desktop portal.
        self.extension = extension
        self.allowed_program = allowed_program
        self.input_sources = input_sources
        self.children = []  # (name, Popen), stopped in reverse order
        self.session_address = "unix:path=" + os.path.join(workdir, "session-bus")
        self.runtime = os.path.join(workdir, "shell-runtime")
        self.socket = os.path.join(self.runtime, "wayland-0")
        self.bus = None

    def start_bus(self, kind, path):
        config = os.path.join(self.workdir, f"{kind}-bus.conf")
        with open(config, "w") as f:
            f.write(BUS_CONFIG.format(kind=kind, path=path))
        self.spawn(f"{kind}-bus", ["dbus-daemon", f"--config-file={config}", "--nofork",
                                   "--nopidfile"], env=dict(os.environ))
        wait_for(f"the {kind} bus", 10, lambda: self.check_running(f"{kind}-bus")
                 or os.path.exists(path))

    def write_settings(self, config_home):
        folder = os.path.join(config_home, "glib-2.0", "settings")
        os.makedirs(folder)
        enabled = [EXTENSION_UUID, PROBE_UUID] if self.extension else [PROBE_UUID]
        lines = ["[org/gnome/shell]", f"enabled-extensions={enabled!r}",
                 # No welcome tour over the first window.
                 "welcome-dialog-last-shown-version='99'"]
        if self.input_sources:
            sources = ", ".join(f"('xkb', '{layout}')" for layout in self.input_sources)
            lines += ["[org/gnome/desktop/input-sources]", f"sources=[{sources}]"]
        with open(os.path.join(folder, "keyfile"), "w") as f:
            f.write("\n".join(lines) + "\n")

    def shell_env(self):
        home = os.path.join(self.workdir, "shell-home")
        config = os.path.join(home, "config")
        data = os.path.join(home, "data")
        if not os.path.isdir(home):
            os.makedirs(self.runtime, mode=0o700)
            extensions = os.path.join(data, "gnome-shell", "extensions")
            os.makedirs(extensions)
            shutil.copytree(EXTENSION_FOLDER, os.path.join(extensions, EXTENSION_UUID))
            shutil.copytree(PROBE_FOLDER, os.path.join(extensions, PROBE_UUID))
            self.write_settings(config)
            # The user's own word that this build of the program may type.
            os.makedirs(os.path.join(config, "ulvex-keyboard"))
            with open(os.path.join(config, "ulvex-keyboard", "program"), "w") as f:
                f.write(self.allowed_program + "\n")
        env = {variable: value for variable, value in os.environ.items()
               if variable not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY",
                                   "SESSION_MANAGER", "QT_QPA_PLATFORM")}
        env.update(HOME=home, XDG_CONFIG_HOME=config, XDG_DATA_HOME=data,
                   XDG_RUNTIME_DIR=self.runtime, GSETTINGS_BACKEND="keyfile",
                   DBUS_SESSION_BUS_ADDRESS=self.session_address,
                   XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME")
        return env

    def start(self):
        self.start_bus("system", SYSTEM_BUS_SOCKET)
        self.system_bus = self.connect("unix:path=" + SYSTEM_BUS_SOCKET)
        self.start_bus("session", self.session_address[len("unix:path="):])
        self.spawn("display-manager", [os.path.join(HERE, "fake_display_manager.py")],
                   env=dict(os.environ))
        wait_for("the display manager", 10, lambda: self.check_running("display-manager")
                 or self.has_owner("org.gnome.DisplayManager", system=True))
        self.bus = self.connect(self.session_address)
        self.spawn("gnome-shell", ["gnome-shell", "--headless", "--wayland", "--no-x11",
                                   f"--virtual-monitor={MONITOR}"], env=self.shell_env())
        name = EXTENSION_NAME if self.extension else "org.gnome.Shell"
        wait_for(f"{name} on the bus", 60,
                 lambda: self.check_running("gnome-shell") or self.has_owner(name))
        log("GNOME Shell runs" + (", the extension is enabled" if self.extension else ""))
        # The Shell opens in the overview once started, which keeps windows
        # from the focus.
        def overview_shown():
            self.check_running("gnome-shell")
            try:
                return self.shell_property("OverviewActive")
            except GLib.Error:
                return False  # Its object is not there yet.
        wait_for("the overview of the Shell's start", 30, overview_shown)
        self.set_shell_property("OverviewActive", GLib.Variant("b", False))
        wait_for("the overview to close", 10,
                 lambda: not self.shell_property("OverviewActive"))

    def start_portal(self):
        """The desktop portal and its GNOME backend, as a session's own
        activation would start them (this bus activates nothing)."""
        wait_for("the Shell's remote desktop", 30,
                 lambda: self.has_owner("org.gnome.Mutter.RemoteDesktop"))
        env = self.client_env("portal")
        for name, program, bus_name in (
                ("permission-store", "xdg-permission-store",
                 "org.freedesktop.impl.portal.PermissionStore"),
                ("portal-gnome", "xdg-desktop-portal-gnome",
                 "org.freedesktop.impl.portal.desktop.gnome"),
                ("portal", "xdg-desktop-portal", "org.freedesktop.portal.Desktop")):
            self.spawn(name, [os.path.join(PORTAL_LIBEXEC, program)], env=env)
            wait_for(f"{bus_name} on the bus", 15,
                     lambda: self.check_running(name) or self.has_owner(bus_name))
        log("the desktop portal runs")

    def answer_portal_dialog(self, allow, parent, check=lambda: None):
        """Answers the portal's permission dialog (xdg-desktop-portal-gnome's
        "Remote desktop") with the user's pointer, once it has come up over
        the window titled parent, transient for it and holding the focus, as
        the user must see it; with parent None, once it has come up on its
        own, holding the focus. check() runs while it is awaited."""
        def dialog():
            check()
            return next((w for w in self.windows() if w[0] == PORTAL_DIALOG_TITLE), None)
        wait_for("the permission dialog", 20, dialog)
        # Placed and drawn once it keeps its place for a moment.
        last = [None]

        def settled():
            time.sleep(0.3)
            previous, last[0] = last[0], dialog()
            return last[0] if last[0] is not None and last[0] == previous else None
        _, x, y, width, _ = wait_for("the permission dialog to settle", 10, settled)
        # Nothing here raises it: the program names its window as the
        # dialog's parent, and the desktop is to stand the dialog over it.
        stacking = self.stacking()
        # A dialog transient for a minimized window is not shown.
        if not self.eval("global.display.list_all_windows()"
                         f".find(w => w.title === {json.dumps(PORTAL_DIALOG_TITLE)})"
                         ".showing_on_its_workspace()"):
            raise Failure(f"the permission dialog is not shown: {stacking}")
        shown = f"bottom to top, with what each is transient for: {stacking}"
        if parent is None:
            if dict(stacking)[PORTAL_DIALOG_TITLE] is not None:
                raise Failure(f"the permission dialog is transient for a window ({shown})")
        else:
            titles = [title for title, _ in stacking]
            if parent not in titles:
                raise Failure(f"no window {parent!r} to stand the dialog over ({shown})")
            if titles.index(PORTAL_DIALOG_TITLE) < titles.index(parent):
                raise Failure(f"the permission dialog opened behind {parent!r} ({shown})")
            # Over it because the desktop took it for the program's dialog,
            # not only because it came later.
            if dict(stacking)[PORTAL_DIALOG_TITLE] != parent:
                raise Failure(f"the permission dialog is not transient for {parent!r} ({shown})")
        wait_for("the permission dialog to hold the focus", 5,
                 lambda: self.focus()[0] == PORTAL_DIALOG_TITLE)
        log(f"the permission dialog came up {'on its own' if parent is None else 'over ' + repr(parent)}"
            f", holding the focus ({shown})")
        if allow:
            # Share takes a click only once the keyboard is allowed.
            self.click(x + width + PORTAL_ALLOW_SWITCH[0], y + PORTAL_ALLOW_SWITCH[1])
            self.click(x + width + PORTAL_SHARE[0], y + PORTAL_SHARE[1])
        else:
            self.click(x + PORTAL_CANCEL[0], y + PORTAL_CANCEL[1])
        wait_for("the permission dialog to go", 10, lambda: not dialog())

    def start_notifications(self):
        """The Shell's notification service, which a session's bus starts on
        demand (this one starts nothing). Without it nobody owns
        org.freedesktop.Notifications, and a program's notice has to be a
        window of its own, which GNOME gives the focus."""
        self.spawn("notifications", ["gjs", NOTIFICATION_SERVICE], env=self.client_env("notifications"))
        wait_for("org.freedesktop.Notifications on the bus", 15,
                 lambda: self.check_running("notifications")
                 or self.has_owner("org.freedesktop.Notifications"))

    def notifications(self):
        """(title, body) of every notification the Shell holds."""
        return [tuple(n) for n in self.eval(
            "imports.ui.main.messageTray.getSources().flatMap(s => s.notifications"
            ".map(n => [n.title, n.bannerBodyText]))")]

    def stacking(self):
        """[title, title of the window it is transient for] of every window,
        bottom to top."""
        return [tuple(w) for w in self.eval(
            "global.display.sort_windows_by_stacking(global.display.list_all_windows())"
            ".map(w => [w.title, w.get_transient_for()?.title ?? null])")]

    def windows(self):
        """[title, x, y, width, height] of every window."""
        return self.eval("global.display.list_all_windows().map(w => { const r = "
                         "w.get_frame_rect(); return [w.title, r.x, r.y, r.width, r.height]; })")

    def click(self, x, y):
        """A click of the user's own pointer (a virtual one of the test's).
        GTK takes a press only once the pointer has come in, so the steps
        come apart."""
        device = ("const C = imports.gi.Clutter; global._ulvexUserPointer ??= C.get_default_backend()"
                  ".get_default_seat().create_virtual_device(C.InputDeviceType.POINTER_DEVICE);"
                  " const t = imports.gi.GLib.get_monotonic_time();")
        self.eval(f"(() => {{ {device} global._ulvexUserPointer.notify_absolute_motion(t, {x}, {y}); }})()")
        time.sleep(0.2)
        for state in ("PRESSED", "RELEASED"):
            self.eval(f"(() => {{ {device} global._ulvexUserPointer.notify_button(t, 1,"
                      f" C.ButtonState.{state}); }})()")
            time.sleep(0.05)

    @staticmethod
    def connect(address):
        return Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    def has_owner(self, name, system=False):
        bus = self.system_bus if system else self.bus
        return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "NameHasOwner",
                             GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE, 5000,
                             None).unpack()[0]

    def call(self, name, path, interface, method, parameters=None, timeout_ms=5000):
        return self.bus.call_sync(name, path, interface, method, parameters, None,
                                  Gio.DBusCallFlags.NO_AUTO_START, timeout_ms, None).unpack()

    def eval(self, code):
        """What code gives in the Shell, turned to JSON and back."""
        success, result = self.call("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell",
                                    "Eval", GLib.Variant("(s)", (code,)))
        if not success:
            raise Failure(f"the Shell could not evaluate {code!r}: {result!r}")
        return json.loads(result) if result else None

    def focus(self):
        """The title of the window that holds the focus, and whether the
        input method has a text field of it."""
        return tuple(self.eval("[global.display.focus_window?.title ?? null, "
                               "Boolean(imports.ui.main.inputMethod.currentFocus)]"))

    USER_KEYBOARD = ("const C = imports.gi.Clutter;"
                     " global._ulvexUserKeyboard ??= C.get_default_backend().get_default_seat()"
                     ".create_virtual_device(C.InputDeviceType.KEYBOARD_DEVICE);")

    def press(self, keysym, pressed):
        """A key of the user's own keyboard (a virtual one of the test's)."""
        self.eval(f"(() => {{ {self.USER_KEYBOARD}"
                  " global._ulvexUserKeyboard.notify_keyval(imports.gi.GLib.get_monotonic_time(),"
                  f" {keysym}, C.KeyState.{'PRESSED' if pressed else 'RELEASED'}); }})()")

    def tap(self, keysym):
        self.press(keysym, True)
        self.press(keysym, False)

    def plug_user_keyboard(self):
        """The user's keyboard, before any key: a headless Shell has none,
        and tells its clients of no keyboard (nor its keymap) until one is
        there."""
        self.eval(f"(() => {{ {self.USER_KEYBOARD} }})()")

    def keyboard_state(self):
        """(Caps Lock on, the modifiers held, the active input source)."""
        return tuple(self.eval(
            "[imports.gi.Clutter.get_default_backend().get_default_seat().get_keymap()"
            ".get_caps_lock_state(), global.get_pointer()[2] & 0xff,"
            " imports.ui.status.keyboard.getInputSourceManager().currentSource.id]"))

    def activate_input_source(self, index):
        self.eval("imports.ui.status.keyboard.getInputSourceManager()"
                  f".inputSources[{index}].activate(false)")

    def activate(self, title):
        """Gives the focus to the window of that title, as the user's click
        would."""
        self.eval("global.display.list_all_windows()"
                  f".find(w => w.title === {json.dumps(title)})"
                  ".activate(global.get_current_time())")
        wait_for(f"{title} to hold the focus", 10, lambda: self.focus()[0] == title)

    def focus_field(self):
        self.activate(FIELD_TITLE)
        wait_for("the text field to hold the focus", 10,
                 lambda: self.focus() == (FIELD_TITLE, True))

    def shell_property(self, prop):
        return self.call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties",
                         "Get", GLib.Variant("(ss)", ("org.gnome.Shell", prop)))[0]

    def set_shell_property(self, prop, value):
        self.call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties",
                  "Set", GLib.Variant("(ssv)", ("org.gnome.Shell", prop, value)))

    def screen_saver(self, method, parameters=None):
        # The Shell's own name for it; org.gnome.ScreenSaver is another's.
        return self.call("org.gnome.Shell.ScreenShield", "/org/gnome/ScreenSaver",
                         "org.gnome.ScreenSaver", method, parameters)

    def lock(self):
        self.screen_saver("SetActive", GLib.Variant("(b)", (True,)))
        wait_for("the screen shield", 10, lambda: self.screen_saver("GetActive")[0])

    def unlock(self):
        self.screen_saver("SetActive", GLib.Variant("(b)", (False,)))
        wait_for("the screen shield to go", 10, lambda: not self.screen_saver("GetActive")[0])

    def client_env(self, name):
        """A client of this session: its own runtime folder, the session's
        bus and display, nothing of the tester's own session."""
        runtime = os.path.join(self.workdir, f"{name}-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = {variable: value for variable, value in os.environ.items()
               if variable not in ("DISPLAY", "XAUTHORITY", "SESSION_MANAGER",
                                   "QT_QPA_PLATFORM")}
        env.update(WAYLAND_DISPLAY=self.socket, XDG_RUNTIME_DIR=runtime,
                   DBUS_SESSION_BUS_ADDRESS=self.session_address, XDG_SESSION_TYPE="wayland",
                   XDG_CURRENT_DESKTOP="GNOME")
        return env

class GtkField:
    """A GTK entry (wayland_gtk_field.py) in the session, keeping on disk
    what it was given."""

    def __init__(self, session, version, script=GTK_FIELD):
        self.session = session
        self.script = script
        self.name = f"gtk{version}-field"
        self.version = version
        self.path = os.path.join(session.workdir, f"{self.name}.txt")

    def start(self):
        env = dict(self.session.client_env(self.name), GDK_BACKEND="wayland")
        self.session.spawn(self.name, [self.script, self.version, self.path], env=env)
        wait_for(f"the text field {self.name}", 15,
                 lambda: self.session.check_running(self.name) or os.path.exists(self.path))
        wait_for(f"the text field {self.name} to hold the focus", 10,
                 lambda: self.session.focus() == (FIELD_TITLE, True))

    def stop(self):
        for name, process in self.session.children:
            if name == self.name:
                stop_processes([process])

    def text(self):
        return read_text(self.path)
