#!/usr/bin/env bash
# Installs the built tree into a scratch prefix, checks the desktop files with their validators, the
# manual pages (rendered, naming every command and option of the program) and the programs (no library
# search path of their own), then starts the installed application on a private X server, presses F1
# and checks that the user guide it opens is the installed one.  Usage: install_check.sh <build dir>
set -euo pipefail
build=$1
scratch=$(mktemp -d)
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*"; exit 1; }
for f in bin/tamsel bin/tamsel-cli share/tamsel/simple-mailer.py share/tamsel/help/TamselUserGuide.pdf \
         share/tamsel/help/TamselUserGuide_zh_CN.pdf share/applications/org.tamsel.Tamsel.desktop \
         share/metainfo/org.tamsel.Tamsel.metainfo.xml share/icons/hicolor/scalable/apps/org.tamsel.Tamsel.svg \
         lib/udev/rules.d/70-tamsel-serial.rules share/man/man1/tamsel.1.gz share/man/man1/tamsel-cli.1.gz \
         share/bash-completion/completions/tamsel-cli share/doc/tamsel/copyright share/doc/tamsel/changelog.gz; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/org.tamsel.Tamsel.png" ] || fail "no ${size}px icon"
done
[ -x "$prefix/share/tamsel/simple-mailer.py" ] || fail "mailer script not executable"
desktop-file-validate "$prefix/share/applications/org.tamsel.Tamsel.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/org.tamsel.Tamsel.metainfo.xml"

for program in tamsel tamsel-cli; do
  if readelf -d "$prefix/bin/$program" | grep -qE '\((RUNPATH|RPATH)\)'; then
    fail "$program has a library search path: $(readelf -d "$prefix/bin/$program" | grep -E 'R(UN)?PATH')"
  fi
  # The page renders without a word from the formatter, under its name and the installed version.
  page=$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$prefix/share/man/man1/$program.1.gz" 2>"$scratch/man.err") \
    || fail "man -l $program.1.gz failed: $(cat "$scratch/man.err")"
  [ ! -s "$scratch/man.err" ] || fail "man -l $program.1.gz: $(cat "$scratch/man.err")"
  grep -q "^ *$program - " <<<"$page" || fail "$program.1: no NAME line"
  version=$(HOME=$scratch "$prefix/bin/$program" --version | awk '{print $2}')
  grep -q "Tamsel $version " <<<"$page" || fail "$program.1 is not of version $version"
  printf '%s\n' "$page" >"$scratch/$program.txt"
done
# Every command and every option the program's help names is in its manual page.
cli=$prefix/bin/tamsel-cli
commands=$(HOME=$scratch "$cli" --help | sed -n 's/^  \([a-z][a-z-]*\)\( .*\)\?$/\1/p')
[ -n "$commands" ] || fail "no commands in tamsel-cli --help"
for command in $commands; do
  grep -qE "^ +$command( |$)" "$scratch/tamsel-cli.txt" || fail "tamsel-cli.1 does not describe $command"
  for option in $(HOME=$scratch "$cli" "$command" --help | grep -oE '^  --[a-z][a-z-]*'); do
    grep -qE -- "^ +$option( |,|$)" "$scratch/tamsel-cli.txt" || fail "tamsel-cli.1 does not describe $option"
  done
done
for option in $(HOME=$scratch "$cli" --help | grep -oE '^  --[a-z][a-z-]*'); do
  grep -qE -- "^ +$option( |,|$)" "$scratch/tamsel-cli.txt" || fail "tamsel-cli.1 does not describe $option"
done
bash -c "source '$prefix/share/bash-completion/completions/tamsel-cli' && complete -p tamsel-cli" >/dev/null \
  || fail "the completion does not complete tamsel-cli"

# The application opens documents through xdg-open: a stand-in on PATH notes what it was asked.
mkdir -p "$scratch/path" "$scratch/home"
cat > "$scratch/path/xdg-open" <<STUB
#!/bin/sh
echo "\$1" >> "$scratch/opened"
STUB
chmod +x "$scratch/path/xdg-open"
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config TAMSEL_LANG=en TAMSEL_PORT=$scratch/no-logger
export PATH=$scratch/path:$PATH DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tamsel-bus
unset QT_QPA_PLATFORM
# The X server picks a free display itself and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'cleanup; kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 300); do
  grep -q . "$scratch/display" 2>/dev/null && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
number=$(head -1 "$scratch/display" 2>/dev/null || true)
[ -n "$number" ] || fail "Xvfb did not start: $(tail -3 "$scratch/xvfb.log")"
export DISPLAY=:$number
"$prefix/bin/tamsel" >"$scratch/app.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --class tamsel | head -1)
[ -n "$window" ] || fail "no application window"
# Without a logger the window starts with the no-logger sheet: answer it as a user would.
for _ in $(seq 50); do
  sheet=$(xdotool search --onlyvisible --class tamsel | grep -vx "$window" | head -1 || true)
  [ -n "$sheet" ] && break
  sleep 0.2
done
[ -n "$sheet" ] || fail "no start-up sheet"
xdotool windowfocus --sync "$sheet" key Return
for _ in $(seq 100); do
  xdotool windowfocus --sync "$window" key F1 >/dev/null 2>&1 || true
  [ -s "$scratch/opened" ] && break
  sleep 0.2
done
[ -s "$scratch/opened" ] || fail "F1 opened nothing"
opened=$(head -1 "$scratch/opened")
[ "$opened" = "file://$prefix/share/tamsel/help/TamselUserGuide.pdf" ] || fail "F1 opened $opened"
echo "installed application opened $opened"
