"""What the black-box scripts share: waiting, processes that write logs, a
virtual X server, the program's own settings and folders, the kernel's
listening sockets, and a network namespace of the script's own."""

import argparse
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import time

# Nothing of the tester's own session may leak into a run: not their
# settings, their bus, their display or their Wayland compositor.
SESSION_VARIABLES = ("XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY",
                     "SESSION_MANAGER", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "QT_FONT_DPI")


START = time.monotonic()


class Failure(Exception):
    pass


def log(message):
    print(f"[{time.monotonic() - START:6.2f}s] {message}", flush=True)


def wait_for(what, timeout_s, probe, interval_s=0.1):
    """Polls probe until it returns something truthy, which is returned."""
    deadline = time.monotonic() + timeout_s
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() >= deadline:
            raise Failure(f"timed out after {timeout_s} s waiting for {what}")
        time.sleep(interval_s)


def fail_after(timeout_s, message):
    """The whole run fails with message once it has taken timeout_s, wherever
    it waits."""
    def on_timeout(signum, frame):
        raise Failure(message)
    signal.signal(signal.SIGALRM, on_timeout)
    signal.alarm(timeout_s)


def read_text(path):
    """What a field of the test's own keeps in path; empty before it runs."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def spawn_logged(log_path, argv, env, append=False, **popen_args):
    """Starts argv with its output and errors into log_path."""
    out = open(log_path, "ab" if append else "wb")
    process = subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT, env=env,
                               **popen_args)
    out.close()
    return process


class ChildProcesses:
    """The processes of a session: self.children holds (name, Popen), each
    writing into <self.workdir>/<name>.log, stopped in reverse order."""

    def spawn(self, name, argv, env):
        process = spawn_logged(os.path.join(self.workdir, f"{name}.log"), argv, env)
        self.children.append((name, process))
        return process

    def check_running(self, name):
        for child_name, process in self.children:
            if child_name == name and process.poll() is not None:
                raise Failure(f"{name} ended with status {process.returncode}")
        return False

    def stop(self):
        stop_processes([process for _, process in self.children])
        self.children.clear()

    def logs(self):
        """What every process of the session wrote, also once stopped."""
        text = []
        for name in sorted(os.listdir(self.workdir)):
            if not name.endswith(".log"):
                continue
            with open(os.path.join(self.workdir, name), errors="replace") as f:
                content = f.read().strip()
            if content:
                text.append(f"--- {name[:-4]} output ---\n{content[-20000:]}")
        return "\n".join(text)


def expect_running(program):
    if program.poll() is not None:
        raise Failure(f"the program ended with status {program.returncode}")


def busy_cores():
    """Two processes that keep both cores busy until killed."""
    return [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(2)]


def bring_up_loopback():
    """Loopback up in the script's own network namespace, which must hold
    nothing else."""
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True, timeout=10)
    names = [name for _, name in socket.if_nameindex()]
    if names != ["lo"]:
        raise Failure(f"the namespace must hold loopback alone, it holds {names}")


def start_xvfb(**popen_args):
    """Starts Xvfb on a free display; returns the process and the display."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                             "1024x768x24", "-nolisten", "tcp"], pass_fds=(write_end,),
                            **popen_args)
    os.close(write_end)
    # The number and its newline come in two writes; closing the pipe
    # before the second would make the server fail.
    reported = b""
    deadline = time.monotonic() + 15
    while not reported.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], deadline - time.monotonic())
        chunk = os.read(read_end, 32) if ready else b""
        if not chunk:
            break
        reported += chunk
    os.close(read_end)
    number = reported.decode().strip()
    if not number.isdigit():
        xvfb.terminate()
        raise Failure("Xvfb did not report its display")
    return xvfb, f":{number}"


def x11_env(display):
    """The environment of an X client on display, and of nothing else."""
    env = {k: v for k, v in os.environ.items() if k not in SESSION_VARIABLES}
    env.update(DISPLAY=display, QT_QPA_PLATFORM="xcb")
    return env


def start_x_session(workdir, home, **popen_args):
    """Xvfb, and the environment of a client of it with folders of its own
    under workdir (its settings in workdir/config) and the given home."""
    xvfb, display = start_xvfb(**popen_args)
    runtime = os.path.join(workdir, "runtime")
    os.makedirs(runtime, mode=0o700)
    return xvfb, dict(x11_env(display), HOME=home, XDG_RUNTIME_DIR=runtime,
                      XDG_CONFIG_HOME=os.path.join(workdir, "config"))


def write_settings(config_home, settings):
    """The program's settings file as a user's earlier run left it."""
    folder = os.path.join(config_home, "Orvane")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Ulvex TCP Server V1.5.conf"), "w") as f:
        f.write("[General]\n")
        for key, value in settings.items():
            f.write(f"{key}={value}\n")


def program_home(parent, settings):
    """Folders of a user of its own under parent, holding these settings;
    returns the variables that point the program at them."""
    os.makedirs(os.path.join(parent, "runtime"), mode=0o700)
    os.makedirs(os.path.join(parent, "home"))
    write_settings(os.path.join(parent, "config"), settings)
    return dict(HOME=os.path.join(parent, "home"),
                XDG_CONFIG_HOME=os.path.join(parent, "config"),
                XDG_RUNTIME_DIR=os.path.join(parent, "runtime"))


def desktop_program_env(env, workdir, settings):
    """env for the program as a client of a desktop session: these settings,
    folders of its own under workdir, text in UTF-8."""
    home = os.path.join(workdir, "home")
    os.makedirs(home, exist_ok=True)
    config = os.path.join(workdir, "config")
    write_settings(config, settings)
    return dict(env, HOME=home, XDG_CONFIG_HOME=config,
                XDG_STATE_HOME=os.path.join(workdir, "state"), LANG="C.UTF-8", LC_ALL="C.UTF-8")


def listening_addresses():
    """Local address:port of every listening TCP socket, from the kernel."""
    out = subprocess.run(["ss", "-ltnH"], capture_output=True, text=True, check=True,
                         timeout=10).stdout
    return [line.split()[3] for line in out.splitlines() if line.strip()]


def rerun_in_own_namespace(tools, argv, timeout_s):
    """Runs this script again with argv in a network namespace of its own,
    holding loopback alone (and whatever the script makes there); returns
    its exit status, or 1 when a tool is missing."""
    missing = [tool for tool in (*tools, "unshare", "ip") if shutil.which(tool) is None]
    if missing:
        print(f"FAIL: not installed: {' '.join(missing)}", flush=True)
        return 1
    return subprocess.run(["unshare", "-rn", sys.executable, os.path.abspath(sys.argv[0]),
                           *argv], timeout=timeout_s).returncode


def program_test_main(run, tools, timeout_s):
    """The whole of a script that runs the program given by --program in a
    namespace of its own: run(program) there within timeout_s; 0 when it
    passed."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--in-namespace", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if not args.in_namespace:
        return rerun_in_own_namespace(tools, ["--program", os.path.abspath(args.program),
                                              "--in-namespace"], timeout_s + 30)
    signal.alarm(timeout_s)
    try:
        run(args.program)
    except Failure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    print("PASS", flush=True)
    return 0


def expect_text(read, expected, timeout_s, settle_s):
    """read() must come to return exactly `expected`, never anything that
    `expected` does not begin with, and still return it settle_s later."""
    last = [None]

    def arrived():
        last[0] = read()
        if not expected.startswith(last[0]):
            raise Failure(f"the field holds {last[0]!r}, expected {expected!r}")
        return last[0] == expected
    try:
        wait_for(f"{len(expected)} characters to be typed", timeout_s, arrived)
    except Failure as failure:
        raise Failure(f"{failure}; it holds {last[0]!r}") from None
    time.sleep(settle_s)
    if read() != expected:
        raise Failure(f"after the expected text the field went on to {read()!r}")


def run_scenario(workdir, run, stop, dump_logs):
    """Runs run() under the alarm set before, then stop(), whatever happens.
    Passed: workdir is removed, 0. Failed: the failure and dump_logs() are
    printed, workdir is kept for a look, 1."""
    passed = False
    try:
        run()
        passed = True
    except Failure as failure:
        print(f"FAIL: {failure}", flush=True)
    finally:
        signal.alarm(0)
        stop()
    if passed:
        log("PASS")
    else:
        dump_logs()
    return clean_up(workdir, passed)


def clean_up(workdir, passed):
    """Passed: workdir is removed, 0. Failed: it is kept for a look, 1."""
    if passed:
        shutil.rmtree(workdir)
        return 0
    print(f"kept for a look: {workdir}", flush=True)
    return 1


def wait_until_accepting(host, port, timeout_s, check=lambda: None):
    """Waits until a connection to host:port is accepted; check() runs
    before each try and raises Failure when waiting is pointless."""
    def accepts():
        check()
        try:
            with socket.create_connection((host, port), timeout=0.5):
                return True
        except OSError:
            return False
    wait_for(f"{host}:{port} to accept", timeout_s, accepts, interval_s=0.2)
    log(f"{host}:{port} accepts")


def stop_processes(processes):
    """Ends the processes, last first: SIGTERM, and SIGKILL after 5 s."""
    for process in reversed(processes):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
