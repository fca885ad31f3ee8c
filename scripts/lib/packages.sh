# Shared by scripts/run and scripts/test: the Debian packages the program
# needs, and installing the missing ones.

# To build and run the program. Keyboard output on Wayland: libwayland-dev
# (with wayland-scanner), libxkbcommon-dev, libsystemd-dev (sd-bus for the
# desktop portal); qt6-wayland runs the windows natively there, and
# qt6-base-private-dev hands out a window's Wayland surface, which the
# portal's dialog is made to stand over.
RUN_PACKAGES=(
    cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-private-dev libxtst-dev
    libwayland-dev libxkbcommon-dev libsystemd-dev qt6-wayland
    fonts-dejavu-core fonts-liberation2 fonts-wqy-zenhei fonts-vlgothic
)
# Only to test it: test frameworks, a virtual X server with a tray and a
# window manager (openbox), a QR reader, clang for fuzzing; a headless
# Wayland compositor (sway, run as nobody through setpriv from util-linux)
# and a private session bus with a desktop portal of the tests' own
# (dbus-daemon, dbus-send, python3-dbus, python3-gi); real clients to type
# into: GTK 3 and GTK 4 entries, natively and under XWayland, and xterm, with
# the X keyboard tools to set their layouts (setxkbmap, xkbcomp, xmodmap);
# weston, whose XWayland refuses keyboard map changes; Chromium and Firefox;
# gjs for the GNOME Shell extension's tests, and gnome-shell to run them in a
# real headless Shell, with xdg-desktop-portal and its GNOME backend to type
# through the portal there; LibreOffice Calc with its plain X11 and its GTK 3
# interfaces, driven through python3-uno.
TEST_PACKAGES=(
    libgtest-dev libbenchmark-dev xvfb xauth x11-utils trayer openbox libzbar-dev libqrencode-dev
    clang zbar-tools xdotool imagemagick desktop-file-utils iproute2 dpkg-dev
    sway util-linux dbus-daemon dbus-bin python3 python3-dbus python3-gi
    xterm x11-xkb-utils x11-xserver-utils gir1.2-gtk-3.0 gir1.2-gtk-4.0 xwayland weston
    chromium firefox-esr gjs gnome-shell libreoffice-calc libreoffice-gtk3 python3-uno
    xdg-desktop-portal xdg-desktop-portal-gnome
)

# Installs the given packages that are not installed yet, with sudo when not root.
ensure_packages() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}
