"""The real clients the keyboard test types into, each a field that is
emptied and focused for every case. A small program of the test's own
starts afresh for each case; a browser or the office, slow to start, is
started once and its field emptied between the cases."""

import os
import select
import signal
import subprocess

from browser_field import FieldServer, browser_argv
from e2e_support import Failure, wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
# Debian's own Python, which has Debian's GTK bindings (python3-gi) and the
# UNO bridge (python3-uno).
DEBIAN_PYTHON = "/usr/bin/python3"


def file_reader(path):
    def read():
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""
    return read


class ProgramField:
    """A GTK 3 or GTK 4 entry (Return submits), the Qt field or xterm, a
    process of its own for each case."""

    def __init__(self, desk, name):
        self.desk, self.name = desk, name
        self.process = None

    def begin(self):
        out = os.path.join(self.desk.workdir, f"{self.name}.txt")
        if os.path.exists(out):
            os.remove(out)
        title = f"ulvex e2e {self.name}"
        if self.name in ("gtk3", "gtk4"):
            argv = [DEBIAN_PYTHON, os.path.join(HERE, "gtk_field.py"), self.name[-1], out, title]
        elif self.name == "qt":
            argv = [self.desk.args.focus_field, out, "10", "500", "600", "200"]
            title = "ulvex e2e focus field"
        else:
            # Raw input, no echo: each character reaches the file as it is typed.
            argv = ["xterm", "-u8", "-fa", "DejaVu Sans Mono", "-title", title, "-e", "sh", "-c",
                    f"stty -echo -icanon; exec cat > '{out}'"]
        self.process = self.desk.spawn(self.name, argv)
        wait_for(f"the {self.name} window", 20, lambda: self.desk.x(
            "xdotool", "search", "--onlyvisible", "--name", f"^{title}$"))
        wait_for(f"the {self.name} field", 20, lambda: os.path.exists(out))
        return file_reader(out), self.desk.focus(self.name, f"^{title}$")

    def end(self):
        self.process.terminate()
        self.process.wait(timeout=10)

    def stop(self):
        pass


class BrowserField:
    """chromium-area, chromium-form, firefox-area or firefox-form: a page of
    the test's own in a browser, headful on the test's X server so that it
    gets the typed keys."""

    def __init__(self, desk, name):
        self.desk, self.name = desk, name
        self.browser, kind = name.split("-")
        self.server = FieldServer(kind, f"ulvex e2e {name}")
        self.process = None

    def begin(self):
        if self.process is None:
            profile = os.path.join(self.desk.workdir, f"{self.name}-profile")
            self.process = self.desk.spawn(self.name,
                                           browser_argv(self.browser, profile, self.server.url))
        self.server.empty(self.process, self.name)
        window = self.desk.focus(self.name, f"^ulvex e2e {self.name}")
        return lambda: self.server.read() or "", window

    def end(self):
        pass

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        self.server.stop()


class OfficeField:
    """libreoffice-gen or libreoffice-gtk3: a Calc sheet with the office's
    plain X11 or its GTK 3 interface, read through the UNO bridge."""

    def __init__(self, desk, name):
        self.desk, self.name = desk, name
        self.out = os.path.join(desk.workdir, f"{name}.txt")
        self.process = None

    def answer(self, expected, timeout_s):
        ready, _, _ = select.select([self.process.stdout], [], [], timeout_s)
        line = self.process.stdout.readline().decode().strip() if ready else ""
        if line != expected:
            raise Failure(f"the {self.name} sheet answered {line!r}, not {expected!r}")

    def begin(self):
        if self.process is None:
            log = open(os.path.join(self.desk.workdir, f"{self.name}.log"), "ab")
            self.process = subprocess.Popen(
                [DEBIAN_PYTHON, os.path.join(HERE, "office_field.py"),
                 self.name.split("-")[1], self.out,
                 os.path.join(self.desk.workdir, f"{self.name}-profile")],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log, env=self.desk.env,
                start_new_session=True)
            log.close()
            self.desk.children.append(self.process)
            self.answer("ready", 90)
        else:
            self.process.stdin.write(b"clear\n")
            self.process.stdin.flush()
            self.answer("cleared", 10)
        return file_reader(self.out), self.desk.focus(self.name, "LibreOffice Calc$")

    def end(self):
        pass

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                # Still busy with keys typed before a failure: the sheet and
                # the office it started go at once.
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


FIELDS = {"gtk3": ProgramField, "gtk4": ProgramField, "qt": ProgramField,
          "xterm": ProgramField, "chromium-area": BrowserField, "chromium-form": BrowserField,
          "firefox-area": BrowserField, "firefox-form": BrowserField,
          "libreoffice-gen": OfficeField, "libreoffice-gtk3": OfficeField}
