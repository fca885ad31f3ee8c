"""A browser under XWayland as a text field of a headless sway session: the
test's own page (browser_field) in Chromium or Firefox, run as the user that
runs sway, as the other X fields are, with a home of its own."""

import os

from browser_field import FieldServer, browser_argv
from e2e_support import expect_text, stop_processes, wait_for
from wayland_session import FIELD_TITLE, NOBODY


class XWaylandBrowserField:
    """browser (chromium or firefox) showing a field of kind "area" (a text
    area) or "form" (a form field whose Return submits it)."""

    def __init__(self, session, browser, kind="area"):
        self.session = session
        self.browser = browser
        self.name = f"{browser}-{kind}"
        self.server = FieldServer(kind, FIELD_TITLE)
        self.process = None

    def start(self):
        home = os.path.join(self.session.workdir, f"{self.name}-x11")
        argv = browser_argv(self.browser, os.path.join(home, "profile"), self.server.url,
                            uid=NOBODY)
        env = dict(self.session.x11_client_env(self.name), HOME=home, XDG_RUNTIME_DIR=home)
        argv, env = self.session.as_session_user(argv, env, home)
        self.process = self.session.spawn(self.name, argv, env=env)
        self.server.empty(self.process, self.name)
        # Firefox adds its own name to the page's title.
        wait_for(f"the {self.name} window to hold the focus", 30, lambda: any(
            shell == "xwayland" and focused and (title or "").startswith(FIELD_TITLE)
            for shell, title, focused in self.session.windows()))

    def stop(self):
        stop_processes([self.process])
        self.server.stop()

    def text(self):
        return self.server.read() or ""

    def expect(self, expected, timeout_s, settle_s=0.5):
        expect_text(self.text, expected, timeout_s, settle_s)
