#!/usr/bin/env python3
"""Drives the real application's keyboard and save panels under Xvfb as a user does.

Usage: window_driver.py TAMSEL TAMSEL_SIM MESSAGES_DIR

Runs in a private D-Bus session with Xvfb, the accessibility bus and the logger simulator (see
quit_driver.py, whose screen and accessibility helpers it uses). Keys are typed through the X test
extension: the Excel report's shortcut opens its save panel, which proposes the logger's number and the
first sample's date; the name of an existing text report typed there and Return write a workbook
beside it and leave the text report alone, without a replace question. The text report's shortcut
opens its panel in the same folder, where Return saves under the proposed name. Ctrl+Q asks the exit
question, whose first button ends the process with exit code 0.
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quit_driver  # noqa: E402
from quit_driver import Failure, Run, Screen, wait_until  # noqa: E402


def keys(display, *combos):
    for combo in combos:
        subprocess.run(["xdotool", "key", "--clearmodifiers", combo], check=True,
                       env=dict(os.environ, DISPLAY=display))
        time.sleep(0.05)


def type_text(display, text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True, env=dict(os.environ, DISPLAY=display))


def panel(run):
    """The save panel on show and the text of its name field, or None."""
    for d in run.tree.find("dialog") + run.tree.find("file chooser"):
        for field in run.tree.find("text", under=d):
            try:
                return d, field.queryText().getText(0, -1)
            except Exception:
                continue
    return None


def focus_window(run):
    """Without a window manager the keyboard goes where the pointer is: a click into the window."""
    window = wait_until("the main window", lambda: run.screen.main_window(run.proc.pid))
    geometry = window.get_geometry()
    run.screen.click(geometry.x + geometry.width // 2, geometry.y + geometry.height - 20)


def open_panel(run, display, shortcut):
    """Presses the shortcut until its save panel shows (the window may not have the keyboard yet)."""
    end = time.monotonic() + quit_driver.DEADLINE
    while time.monotonic() < end:
        focus_window(run)
        keys(display, shortcut)
        try:
            return wait_until("a save panel", lambda: panel(run), timeout=3)
        except Failure:
            continue
    raise Failure("no save panel for " + shortcut)


def inner(tamsel, simulator, messages):
    texts = quit_driver.load_texts(messages, "en")
    with tempfile.TemporaryDirectory(prefix="tamsel-window-") as tmp:
        try:
            env, home, xvfb, sim, link = quit_driver.start_session(tmp, simulator)
        except Failure as f:
            sys.stderr.write("window_driver: %s\n" % f)
            return 1
        runs = []
        try:
            screen = Screen(env["DISPLAY"])
            folder = os.path.join(home, "Documents")
            os.makedirs(folder)
            with open(os.path.join(folder, "x4.txt"), "w") as f:
                f.write("keep me")

            run = Run([tamsel], env, screen, texts, "keyboard-and-panels")
            runs.append(run)
            run.ready()

            # The Excel panel: the proposed name, then a text report's name and Return.
            _, proposed = open_panel(run, env["DISPLAY"], "ctrl+shift+e")
            if not (proposed.startswith("SIM0000001_") and proposed.endswith(".xls")):
                raise Failure("the Excel panel proposes %r" % proposed)
            keys(env["DISPLAY"], "ctrl+a")
            type_text(env["DISPLAY"], "x4.txt")
            keys(env["DISPLAY"], "Return")
            workbook = os.path.join(folder, "x4.txt.xls")
            wait_until("the workbook x4.txt.xls", lambda: os.path.exists(workbook) and os.path.getsize(workbook) > 0)
            if run.tree.find("alert"):
                raise Failure("a question was asked about replacing a file")
            with open(workbook, "rb") as f:
                if f.read(8) != bytes.fromhex("d0cf11e0a1b11ae1"):
                    raise Failure("x4.txt.xls is not a workbook")
            with open(os.path.join(folder, "x4.txt")) as f:
                if f.read() != "keep me":
                    raise Failure("the text report x4.txt was replaced")

            # The text panel opens where the workbook went and saves under its proposal.
            _, proposed = open_panel(run, env["DISPLAY"], "ctrl+shift+t")
            keys(env["DISPLAY"], "Return")
            wanted = os.path.join(folder, proposed)
            wait_until("the text report " + proposed, lambda: os.path.exists(wanted) and os.path.getsize(wanted) > 0)
            if not glob.glob(os.path.join(folder, "SIM0000001_*.txt")):
                raise Failure("the text report is named %r" % proposed)

            # Ctrl+Q asks; its first button ends the application.
            wait_until("the panel to close", lambda: not panel(run))
            focus_window(run)
            keys(env["DISPLAY"], "ctrl+q")
            run.answer(run.alert(texts["msg024"]), "msg002")
            run.ends_with(0)
            return 0
        except Failure as f:
            sys.stderr.write("window_driver: %s\n" % f)
            quit_driver.show_logs(runs)
            return 1
        finally:
            for r in runs:
                r.stop()
            quit_driver.stop_session(xvfb, sim)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: window_driver.py TAMSEL TAMSEL_SIM MESSAGES_DIR\n")
        return 2
    for tool in ("Xvfb", "dbus-run-session", "xdotool"):
        if not shutil.which(tool):
            sys.stderr.write("window_driver: %s is needed\n" % tool)
            return 1
    if os.environ.get("TAMSEL_WINDOW_DRIVER_SESSION") != "1":
        return quit_driver.in_private_session(argv, "TAMSEL_WINDOW_DRIVER_SESSION")
    return inner(*argv[1:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
