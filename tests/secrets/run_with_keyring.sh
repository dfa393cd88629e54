#!/bin/sh
# Runs the given test program in a private D-Bus session with a fresh, unlocked GNOME keyring,
# so that the test never touches the user's own keyring. Exit 77 (skipped) without the tools.
command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null || exit 77
home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
  NUVEL_PRIVATE_KEYRING=1 dbus-run-session -- sh -c '
    printf "%s" test-password | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 77
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do
      tries=$((tries + 1))
      [ $tries -gt 100 ] && exit 77
      sleep 0.1
    done
    exec "$@"' sh "$@"
