#!/bin/sh
# Runs a command inside a private session bus with a throw-away, unlocked
# keyring, so secret tests never touch a real one. Everything started here is
# stopped by its PID.
set -eu
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT INT TERM
mkdir -p "$base/runtime" "$base/home"
chmod 700 "$base/runtime"
export XDG_RUNTIME_DIR="$base/runtime" HOME="$base/home"
export XDG_DATA_HOME="$base/home/data" XDG_CONFIG_HOME="$base/home/config"

dbus-run-session -- sh -c '
  set -u
  printf "throw-away-%s" "$$" | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  keyring=$!
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then echo "the keyring did not come up" >&2; kill "$keyring"; exit 1; fi
    sleep 0.1
  done
  "$@"
  status=$?
  kill "$keyring" 2>/dev/null
  wait "$keyring" 2>/dev/null
  exit "$status"
' sh "$@"
