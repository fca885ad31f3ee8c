"""A web page of the test's own as a field in a real browser: a text area,
or a form field whose Return submits the form (its text is kept as a line
and the field cleared). The page is served on loopback and reports what it
holds back to the server after every change, so that a script can see which
keystrokes arrived. The browsers start with a fresh profile and nothing
that would reach out of the machine."""

import http.server
import json
import os
import threading

from e2e_support import Failure, wait_for

PAGE = """<!doctype html>
<meta charset="utf-8">
<title>{title}</title>
<body>
{field}
<script>
const field = document.getElementById("field");
const form = document.getElementById("form");
let submitted = "", generation = -1, sending = false, dirty = false;

// One report in flight at a time, each with the latest text, so that the
// server sees them in order.
async function report() {{
  if (sending) {{ dirty = true; return; }}
  sending = true;
  do {{
    dirty = false;
    const body = JSON.stringify({{generation, text: submitted + field.value}});
    try {{ await fetch("/report", {{method: "POST", body}}); }} catch (e) {{ dirty = true; }}
  }} while (dirty);
  sending = false;
}}
field.addEventListener("input", report);
if (form) {{
  form.addEventListener("submit", event => {{
    event.preventDefault();
    submitted += field.value + "\\n";
    field.value = "";
    report();
  }});
}}
// A new generation from the test empties the field for the next case.
async function poll() {{
  try {{
    const next = Number(await (await fetch("/generation")).text());
    if (next !== generation) {{
      generation = next;
      submitted = "";
      field.value = "";
      field.focus();
      report();
    }}
  }} catch (e) {{}}
  setTimeout(poll, 100);
}}
poll();
</script>
"""

FIELDS = {
    "area": '<textarea id="field" rows="20" cols="80" spellcheck="false"></textarea>',
    "form": '<form id="form"><input id="field" size="80" autocomplete="off" '
            'spellcheck="false"><button>Send</button></form>',
}


class FieldServer:
    """Serves the page of one field on 127.0.0.1 and keeps the text the page
    last reported for the current generation."""

    def __init__(self, kind, title):
        self.page = PAGE.format(title=title, field=FIELDS[kind]).encode()
        self.generation = 0
        self.text = None
        self.lock = threading.Lock()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == "/generation":
                    with owner.lock:
                        self.answer(str(owner.generation).encode(), "text/plain")
                else:
                    self.answer(owner.page, "text/html; charset=utf-8")

            def do_POST(self):
                report = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
                with owner.lock:
                    if report["generation"] == owner.generation:
                        owner.text = report["text"]
                self.answer(b"", "text/plain")

            def answer(self, body, kind):
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def clear(self):
        """Asks the page to empty its field; read() is None until it has."""
        with self.lock:
            self.generation += 1
            self.text = None

    def empty(self, browser, what, timeout_s=60):
        """Asks the page to empty its field and waits until it has. browser
        is the process that shows the page: its end is a failure at once."""
        self.clear()

        def emptied():
            if browser.poll() is not None:
                raise Failure(f"{what} ended with status {browser.returncode}")
            return self.read() == ""
        wait_for(f"the {what} page to empty its field", timeout_s, emptied)

    def read(self):
        with self.lock:
            return self.text

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


# Nothing of its own on the network: no updates, telemetry, safe browsing
# lists, pings, prefetching or first-run pages.
CHROMIUM_FLAGS = [
    "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--disable-quic",
    "--disable-default-apps", "--disable-extensions", "--disable-breakpad",
    "--disable-domain-reliability", "--disable-client-side-phishing-detection", "--no-pings",
    "--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication",
    "--password-store=basic", "--disable-gpu", "--ozone-platform=x11",
    "--window-position=0,0", "--window-size=900,600",
]

FIREFOX_PREFS = {
    "app.update.auto": False,
    "app.update.disabledForTesting": True,
    "app.normandy.enabled": False,
    "app.shield.optoutstudies.enabled": False,
    "browser.aboutwelcome.enabled": False,
    "browser.discovery.enabled": False,
    "browser.formfill.enable": False,
    "browser.newtabpage.enabled": False,
    "browser.ping-centre.telemetry": False,
    "browser.region.update.enabled": False,
    "browser.region.network.url": "",
    "browser.safebrowsing.downloads.remote.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.provider.mozilla.updateURL": "",
    "browser.search.update": False,
    "browser.sessionstore.resume_from_crash": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "browser.tabs.warnOnClose": False,
    "datareporting.healthreport.uploadEnabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "extensions.blocklist.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "extensions.update.enabled": False,
    "media.gmp-manager.url": "",
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "network.dns.disablePrefetch": True,
    "network.http.speculative-parallel-limit": 0,
    "network.prefetch-next": False,
    "network.trr.mode": 5,
    "services.settings.server": "",
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.server": "",
    "toolkit.telemetry.unified": False,
}


# The command of each browser.
COMMANDS = {"chromium": "chromium", "firefox": "firefox-esr"}


def browser_argv(browser, profile, url, uid=None):
    """The command that opens url in browser (chromium or firefox) with a
    fresh profile in the folder profile. uid is the user it will run as,
    the test's own unless given."""
    os.makedirs(profile)
    if browser == "chromium":
        # Chromium refuses to run its sandbox as root.
        root = (os.geteuid() if uid is None else uid) == 0
        sandbox = ["--no-sandbox"] if root else []
        return [COMMANDS[browser], *sandbox, f"--user-data-dir={profile}", *CHROMIUM_FLAGS,
                f"--app={url}"]
    with open(os.path.join(profile, "user.js"), "w") as f:
        for name, value in FIREFOX_PREFS.items():
            f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
    return [COMMANDS[browser], "--no-remote", "--new-instance", "--profile", profile,
            "--width", "900", "--height", "600", url]
