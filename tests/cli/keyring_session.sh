#!/usr/bin/env bash
# Runs a program inside a private D-Bus session with an unlocked Secret Service (gnome-keyring), so
# that the credential store answers as on a desktop, and nothing of the caller's keyring is touched.
set -euo pipefail
if [ -z "${TAMSEL_KEYRING_SESSION:-}" ]; then
  exec env TAMSEL_KEYRING_SESSION=1 dbus-run-session -- "$0" "$@"
fi
tmp=$(mktemp -d)
mkdir -m 700 "$tmp/home" "$tmp/run"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config"
# An empty password unlocks (or creates) the login keyring.
printf '\n' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
trap 'kill "$keyring" 2>/dev/null || true; wait "$keyring" 2>/dev/null || true; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
    break
  fi
  sleep 0.1
done
"$@"
