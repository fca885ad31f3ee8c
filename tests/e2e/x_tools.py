"""The X tools the scripts read and drive an X desktop with: each runs with
the desktop's environment; x is the script's own runner of them, which
returns a tool's output, or None when it failed."""

import subprocess

from e2e_support import Failure, wait_for

# The program's icon window in trayer's panel.
TRAY_ICON_SIZE = 22


def run_x_tool(env, argv, timeout_s=10, check=False):
    """Runs an X client tool, returning its output (None on failure, or a
    Failure with check)."""
    result = subprocess.run(argv, env=env, capture_output=True, text=True, timeout=timeout_s)
    if check and result.returncode != 0:
        raise Failure(f"{argv[0]} failed: {result.stderr.strip()}")
    return result.stdout if result.returncode == 0 else None


def window_geometry(x, window):
    """(x, y, width, height) of the window, or None when xdotool cannot tell."""
    shell = x("xdotool", "getwindowgeometry", "--shell", window) or ""
    values = dict(line.split("=", 1) for line in shell.split() if "=" in line)
    if not all(key in values for key in ("X", "Y", "WIDTH", "HEIGHT")):
        return None
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def tray_icon(x):
    """(window, x, y) of the program's icon in the tray, or None."""
    found = x("xdotool", "search", "--onlyvisible", "--class", "^ulvex-tcp-server$")
    for window in (found or "").split():
        geometry = window_geometry(x, window)
        if geometry and geometry[2:] == (TRAY_ICON_SIZE, TRAY_ICON_SIZE):
            return window, geometry[0], geometry[1]
    return None


def start_tray(spawn, x):
    """trayer at the bottom right, started with spawn(name, argv)."""
    spawn("trayer", ["trayer", "--edge", "bottom", "--align", "right",
                     "--widthtype", "request", "--height", "24"])
    wait_for("the tray", 10, lambda: x("xdotool", "search", "--class", "^trayer$"))


def give_focus(x, window, what):
    """The focus to the window, as a user's click would give it; no window
    manager hands it out here."""
    x("xdotool", "windowfocus", "--sync", window)
    wait_for(f"the {what} to hold the focus", 5,
             lambda: (x("xdotool", "getwindowfocus") or "").strip() == window)
