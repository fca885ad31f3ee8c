"""A headless sway session of a test's own, and a text field in it.

sway refuses to run as root: it runs as nobody, with a runtime folder of its
own that nobody owns. Clients reach it through the absolute path of its
socket, each with its own runtime folder, so they may run as any user.
"""

import glob
import json
import os
import shutil
import subprocess

from e2e_support import (ChildProcesses, desktop_program_env, expect_running, expect_text,
                         read_text, stop_processes, wait_for, wait_until_accepting)

NOBODY = 65534
LOOPBACK = "127.0.0.1"
PORT = 8080
FIELD_TITLE = "ulvex e2e focus field"
GTK_FIELD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wayland_gtk_field.py")
# The text fields typed into: the tests' Qt field, GTK 3 and GTK 4 entries
# natively, a GTK 3 entry under XWayland (its session needs XWayland).
CLIENTS = ("qt", "gtk3", "gtk4", "gtk3-xwayland", "qt-xwayland")


def missing_tools(*also):
    """The tools a session needs, and those in `also`, that are not installed."""
    return [tool for tool in ("sway", "setpriv", *also) if shutil.which(tool) is None]


class HeadlessSway(ChildProcesses):
    def __init__(self, workdir, xwayland=False):
        self.workdir = workdir
        self.xwayland = xwayland
        self.children = []  # (name, Popen), stopped in reverse order
        self.socket = None
        self.x_display = None  # XWayland's, when asked for

    def start(self):
        # nobody must get through to its folder.
        os.chmod(self.workdir, 0o711)
        runtime = os.path.join(self.workdir, "sway-runtime")
        os.makedirs(runtime, mode=0o700)
        os.chown(runtime, NOBODY, NOBODY)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": runtime,
            "XDG_RUNTIME_DIR": runtime,
            "WLR_BACKENDS": "headless",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "WLR_RENDERER": "pixman",
            "WLR_HEADLESS_OUTPUTS": "1",
        }
        config = "/dev/null"
        display_file = os.path.join(runtime, "x-display")
        if self.xwayland:
            # XWayland keeps its socket there, and must not make the folder
            # itself: as nobody it would make one that other X servers cannot use.
            if not os.path.isdir("/tmp/.X11-unix"):
                os.mkdir("/tmp/.X11-unix")
                os.chmod("/tmp/.X11-unix", 0o1777)
            config = os.path.join(self.workdir, "sway-config")
            with open(config, "w") as f:
                # sway sets DISPLAY for what it starts once XWayland has its display.
                f.write(f"xwayland enable\nexec sh -c 'echo \"$DISPLAY\" > {display_file}'\n")
        self.spawn("sway", ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}",
                            "--clear-groups", "sway", "-c", config], env=env)

        def socket_ready():
            self.check_running("sway")
            found = [path for path in glob.glob(os.path.join(runtime, "wayland-*"))
                     if not path.endswith(".lock")]
            return found[0] if found else None
        self.socket = wait_for("sway's socket", 15, socket_ready)
        if self.xwayland:
            def display_ready():
                self.check_running("sway")
                if not os.path.exists(display_file):
                    return None
                with open(display_file) as f:
                    return f.read().strip()
            self.x_display = wait_for("XWayland's display", 15, display_ready)

    def x11_client_env(self, name):
        """The environment of an X client under this session's XWayland."""
        env = self.client_env(name)
        for variable in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"):
            env.pop(variable)
        env.update(DISPLAY=self.x_display, GDK_BACKEND="x11", QT_QPA_PLATFORM="xcb")
        return env

    def as_session_user(self, argv, env, *folders):
        """argv and env that run a program as the user that runs sway, with
        XWayland's display, as a desktop runs its user's programs: XWayland
        lets in only that user's. The program's runtime folder and the given
        folders, with what they hold, become that user's."""
        for folder in (env["XDG_RUNTIME_DIR"], *folders):
            os.makedirs(folder, exist_ok=True)
            for parent, names, files in os.walk(folder):
                os.chown(parent, NOBODY, NOBODY)
                for file in files:
                    os.chown(os.path.join(parent, file), NOBODY, NOBODY)
        return (["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *argv],
                dict(env, DISPLAY=self.x_display))

    def client_env(self, name, qt_platform="wayland"):
        """The environment of a client of this session: its own runtime
        folder, nothing of the tester's own session. qt_platform None leaves
        Qt to find its platform as on a user's desktop."""
        runtime = os.path.join(self.workdir, f"{name}-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = dict(os.environ)
        for variable in ("DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER",
                         "QT_QPA_PLATFORM"):
            env.pop(variable, None)
        env.update(WAYLAND_DISPLAY=self.socket, XDG_RUNTIME_DIR=runtime,
                   XDG_SESSION_TYPE="wayland")
        if qt_platform:
            env["QT_QPA_PLATFORM"] = qt_platform
        return env

    def swaymsg(self, *args):
        """Runs swaymsg against this session; its output, or None on failure."""
        runtime = os.path.dirname(self.socket)
        sockets = glob.glob(os.path.join(runtime, "sway-ipc.*.sock"))
        if not sockets:
            return None
        env = dict(os.environ, SWAYSOCK=sockets[0])
        result = subprocess.run(["swaymsg", *args], env=env, capture_output=True, text=True,
                                timeout=10)
        return result.stdout if result.returncode == 0 else None

    def windows(self):
        """(shell, title, focused) of every window in the session, from sway
        itself."""
        tree = self.swaymsg("-t", "get_tree", "--raw")
        if tree is None:
            return []
        found = []

        def walk(node):
            if node.get("pid"):
                found.append((node.get("shell"), node.get("name"), node.get("focused")))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(tree))
        return found

    def start_program(self, program, settings):
        """The program in this session as on a user's desktop, with these
        settings; returned once it accepts connections. Under XWayland it
        runs as the session's user."""
        argv = [program]
        env = desktop_program_env(self.client_env("ulvex-tcp-server", qt_platform=None),
                                  self.workdir, settings)
        if self.xwayland:
            argv, env = self.as_session_user(
                argv, env, *(env[name] for name in ("HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME")))
        process = self.spawn("ulvex-tcp-server", argv, env=env)
        wait_until_accepting(LOOPBACK, PORT, 20, lambda: expect_running(process))
        return process


class TextField:
    """A window of the test's own that takes the focus (sway focuses the
    newest window) and keeps on disk what is typed into it. argv(path) is
    its command line, which makes it write to path; env() its environment,
    once the session runs."""

    def __init__(self, session, argv, env=None, shell="xdg_shell", name="focus-field"):
        self.session = session
        self.argv = argv
        self.env = env or (lambda: session.client_env(name))
        self.shell = shell  # how sway reports the window: xdg_shell or xwayland
        self.name = name
        self.path = os.path.join(session.workdir, f"{name}.txt")

    @classmethod
    def qt(cls, session, program):
        """The Qt field of the tests (ulvex-e2e-focus-field), native."""
        return cls(session, lambda path: [program, path, "0", "0", "480", "120"])

    def start(self):
        self.process = self.session.spawn(self.name, self.argv(self.path), env=self.env())
        # The field writes its empty text once it runs.
        wait_for(f"the text field {self.name}", 15, lambda: os.path.exists(self.path))
        wait_for(f"the text field {self.name} to hold the focus", 10,
                 lambda: (self.shell, FIELD_TITLE, True) in self.session.windows())

    def stop(self):
        """Ends the field's program, for the next field to take the focus."""
        stop_processes([self.process])

    def text(self):
        return read_text(self.path)

    def expect(self, expected, timeout_s, settle_s=0.5):
        """The field must come to hold exactly `expected`, and keep it."""
        expect_text(self.text, expected, timeout_s, settle_s)


def xwayland_field(session, name, argv):
    """A field under XWayland, which lets in only clients of the user that
    runs sway, as an X server on a desktop lets in only its user's: it runs
    as nobody too, and writes into a folder of nobody's. argv(path) is its
    command line."""
    folder = os.path.join(session.workdir, f"{name}-x11")

    def nobody_argv(path):
        os.makedirs(folder, exist_ok=True)
        os.chown(folder, NOBODY, NOBODY)
        return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                *argv(path)]

    def env():
        return dict(session.x11_client_env(name), HOME=folder, XDG_RUNTIME_DIR=folder)
    field = TextField(session, nobody_argv, env=env, shell="xwayland", name=name)
    field.path = os.path.join(folder, "typed.txt")
    return field


def client_field(session, client, qt_field_program):
    """The text field of one of CLIENTS in session."""
    if client == "qt":
        return TextField.qt(session, qt_field_program)
    if client == "qt-xwayland":
        return xwayland_field(session, "qt-field",
                              lambda path: [qt_field_program, path, "0", "0", "480", "120"])
    version = "4" if client == "gtk4" else "3"

    def argv(path):
        # Run by Debian's own Python, which has python3-gi.
        return [GTK_FIELD, version, path]
    if client == "gtk3-xwayland":
        return xwayland_field(session, "gtk-field", argv)
    return TextField(session, argv, name="gtk-field",
                     env=lambda: dict(session.client_env("gtk-field"), GDK_BACKEND="wayland"))
