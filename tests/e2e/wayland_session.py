"""A headless sway session of a test's own, and a text field in it.

sway refuses to run as root: it runs as nobody, with a runtime folder of its
own that nobody owns. Clients reach it through the absolute path of its
socket, each with its own runtime folder, so they may run as any user.
"""

import glob
import json
import os
import random
import shutil
import subprocess

from e2e_support import (Failure, expect_text, log, run_scenario, stop_processes,  # noqa: F401 (the scripts take them from here too)
                         wait_for, wait_until_accepting)

NOBODY = 65534
FIELD_TITLE = "ulvex e2e focus field"


# Mixed text for typing: ASCII, accents, CJK, half-width katakana, Cyrillic
# and Greek, and more distinct characters than one keymap holds, so that
# typing them swaps keymaps.
ALPHABETS = [
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:-_/+*()[]",
    "àáâãäåæçèéêëìíîïñòóôõöøùúûüýÿßÀÉÎÕÜ",
    "中文字符扫描条码数据服务器键盘输出测试国家人民大学生活工作",
    "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝﾞﾟ",
    "абвгдеёжзийклмнопрстуфхцчшщъыьэюяΑΒΓΔαβγδεζηθ",
    "".join(chr(c) for c in range(0x4E00, 0x4E00 + 400)),
]


def mixed_text(length, seed):
    rng = random.Random(seed)
    return "".join(rng.choice(rng.choice(ALPHABETS)) for _ in range(length))


def missing_tools(*also):
    """The tools a session needs, and those in `also`, that are not installed."""
    return [tool for tool in ("sway", "setpriv", *also) if shutil.which(tool) is None]


class HeadlessSway:
    def __init__(self, workdir):
        self.workdir = workdir
        self.children = []  # (name, Popen), stopped in reverse order
        self.socket = None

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
        self.spawn("sway", ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}",
                            "--clear-groups", "sway", "-c", "/dev/null"], env=env)

        def socket_ready():
            self.check_running("sway")
            found = [path for path in glob.glob(os.path.join(runtime, "wayland-*"))
                     if not path.endswith(".lock")]
            return found[0] if found else None
        self.socket = wait_for("sway's socket", 15, socket_ready)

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

    def spawn(self, name, argv, env):
        out = open(os.path.join(self.workdir, f"{name}.log"), "wb")
        process = subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT, env=env)
        out.close()
        self.children.append((name, process))
        return process

    def check_running(self, name):
        for child_name, process in self.children:
            if child_name == name and process.poll() is not None:
                raise Failure(f"{name} ended with status {process.returncode}")

    def stop(self):
        stop_processes([process for _, process in self.children])
        self.children.clear()

    def logs(self):
        text = []
        for name, _ in self.children:
            with open(os.path.join(self.workdir, f"{name}.log"), errors="replace") as f:
                content = f.read().strip()
            if content:
                text.append(f"--- {name} output ---\n{content}")
        return "\n".join(text)


class TextField:
    """A native Wayland window of the test's own that takes the focus (sway
    focuses the newest window) and keeps on disk what is typed into it."""

    def __init__(self, session, program):
        self.session = session
        self.program = program
        self.path = os.path.join(session.workdir, "typed.txt")

    def start(self):
        self.session.spawn("focus-field", [self.program, self.path, "0", "0", "480", "120"],
                           env=self.session.client_env("focus-field"))
        # The field writes its empty text once it runs.
        wait_for("the text field", 15, lambda: os.path.exists(self.path))

    def text(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def expect(self, expected, timeout_s, settle_s=0.5):
        """The field must come to hold exactly `expected`, and keep it."""
        expect_text(self.text, expected, timeout_s, settle_s)
