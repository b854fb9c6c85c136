#!/usr/bin/env python3
"""Quits the real application as a user does and checks how its process ends.

Usage: quit_driver.py TAMSEL TAMSEL_SIM MESSAGES_DIR

Re-runs itself inside a private D-Bus session, starts Xvfb, the accessibility bus and the logger
simulator, then starts the application binary on that display. Widgets are found through the
accessibility tree (their names and screen positions) and driven with real pointer and key events
through the X test extension; the window is closed with the close request a window manager sends.

Two runs: File > Quit answered with the second button (the application keeps running and a data set
can still be stored through the name prompt), then closing the window answered with the first button
(the process ends with exit code 0); and the same with closing and the menu swapped. A third run in
Chinese opens a save panel, which is the toolkit's own dialog: its buttons must be in Chinese too.
"""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

DEADLINE = 60.0  # seconds for anything the application is waiting on; generous for slow machines
SAMPLES = 120


class Failure(Exception):
    pass


def wait_until(what, probe, timeout=DEADLINE):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = probe()
        if value:
            return value
        time.sleep(0.1)
    raise Failure("timed out waiting for " + what)


class Screen:
    """Real input on the X display: pointer clicks, typed keys and the window manager's close request."""

    def __init__(self, display_name):
        from Xlib import X, XK, display
        from Xlib.ext import xtest
        from Xlib.protocol import event
        self.X, self.XK, self.xtest, self.event = X, XK, xtest, event
        self.d = display.Display(display_name)

    def click(self, x, y):
        self.xtest.fake_input(self.d, self.X.MotionNotify, x=x, y=y)
        self.d.sync()
        time.sleep(0.05)
        self.xtest.fake_input(self.d, self.X.ButtonPress, 1)
        self.xtest.fake_input(self.d, self.X.ButtonRelease, 1)
        self.d.sync()

    def type(self, text):
        for ch in text:
            code = self.d.keysym_to_keycode(self.XK.string_to_keysym(ch))
            if not code:
                raise Failure("no key for %r" % ch)
            self.xtest.fake_input(self.d, self.X.KeyPress, code)
            self.xtest.fake_input(self.d, self.X.KeyRelease, code)
        self.d.sync()

    def main_window(self, pid):
        """The application's mapped top-level window that is nobody's transient."""
        pid_atom = self.d.intern_atom("_NET_WM_PID")
        transient = self.d.intern_atom("WM_TRANSIENT_FOR")
        for w in self.d.screen().root.query_tree().children:
            try:
                if w.get_attributes().map_state != self.X.IsViewable:
                    continue
                p = w.get_full_property(pid_atom, self.X.AnyPropertyType)
                if p and p.value[0] == pid and not w.get_full_property(transient, self.X.AnyPropertyType):
                    return w
            except Exception:
                continue
        return None

    def request_close(self, window):
        protocols = self.d.intern_atom("WM_PROTOCOLS")
        delete = self.d.intern_atom("WM_DELETE_WINDOW")
        ev = self.event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [delete, self.X.CurrentTime, 0, 0, 0]))
        window.send_event(ev, event_mask=self.X.NoEventMask)
        self.d.sync()


class Tree:
    """The application's widgets as the accessibility tree shows them."""

    SKIP = {"table", "tree table", "list", "table cell"}

    def __init__(self, pid):
        import pyatspi
        self.pyatspi = pyatspi
        self.pid = pid

    def app(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for a in desktop:
            try:
                if a is not None and a.get_process_id() == self.pid:
                    return a
            except Exception:
                continue
        desktop.clear_cache()  # a busy machine may have missed the registration: read afresh next time
        return None

    def find(self, role, name=None, under=None):
        """Showing widgets of that role (and name), depth first."""
        found = []
        root = under if under is not None else self.app()
        if root is None:
            return found
        stack = [root]
        while stack:
            node = stack.pop()
            try:
                r = node.getRoleName()
                showing = node.getState().contains(self.pyatspi.STATE_SHOWING)
                if r == role and (name is None or node.name == name) and showing:
                    found.append(node)
                if r in self.SKIP or (node is not root and not showing and r != "application"):
                    continue
                stack.extend(c for c in node if c is not None)
            except Exception:
                continue  # a widget that went away meanwhile
        if not found and under is None:
            root.clear_cache()  # what is cached may be older than what is shown: read afresh next time
        return found

    def showing(self, node):
        try:
            return node.getState().contains(self.pyatspi.STATE_SHOWING) and node in self.find(node.getRoleName())
        except Exception:
            return False  # gone

    def centre(self, node):
        e = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        if e.width <= 0 or e.height <= 0:
            return None
        return e.x + e.width // 2, e.y + e.height // 2


class Run:
    def __init__(self, argv, env, screen, texts, label):
        self.texts, self.screen, self.label = texts, screen, label
        self.log = open(os.path.join(env["HOME"], label + ".log"), "wb")
        self.proc = subprocess.Popen(argv, env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.tree = Tree(self.proc.pid)

    def msg(self, key):
        return self.texts[key]

    def click(self, node, what):
        pos = wait_until("a position for " + what, lambda: self.tree.centre(node))
        self.screen.click(*pos)

    def alert(self, informative):
        """The visible message box that shows this informative text."""
        def probe():
            for box in self.tree.find("alert"):
                if self.tree.find("label", informative, under=box):
                    return box
            return None
        return wait_until("the message %r" % informative, probe)

    def answer(self, box, key):
        buttons = self.tree.find("push button", self.msg(key), under=box)
        if not buttons:
            raise Failure("no button %r" % self.msg(key))
        self.click(buttons[0], self.msg(key))
        wait_until("the message to close", lambda: not self.tree.showing(box))

    def ready(self):
        # After the download the data table is shown and no dialog is open.
        wait_until("the downloaded data", lambda: self.tree.find("page tab list"))
        wait_until("no open dialog", lambda: not self.tree.find("alert") and not self.tree.find("dialog"))

    def menu_quit(self):
        file_menu = wait_until("the File menu", lambda: self.tree.find("menu item", self.msg("ui_menu_file")))
        self.click(file_menu[0], "File")
        quit_item = wait_until("the Quit item", lambda: self.tree.find("menu item", self.msg("ui_action_quit")))
        self.click(quit_item[0], "Quit")

    def close_window(self):
        window = wait_until("the main window", lambda: self.screen.main_window(self.proc.pid))
        self.screen.request_close(window)

    def keeps_running(self):
        time.sleep(0.5)  # the process would be on its way out by now
        if self.proc.poll() is not None:
            raise Failure("the second button ended the application (exit %d)" % self.proc.returncode)

    def ends_with(self, code):
        try:
            rc = self.proc.wait(DEADLINE)
        except subprocess.TimeoutExpired:
            raise Failure("the first button did not end the application")
        if rc != code:
            raise Failure("the application ended with exit code %d" % rc)

    def store(self, name):
        toolbar = wait_until("the Save to DB item", lambda: self.tree.find("push button", self.msg("Toolbar6")))
        self.click(toolbar[0], "Save to DB")
        prompt = self.alert(self.msg("msg021"))
        field = wait_until("the name field", lambda: self.tree.find("text", under=prompt))
        self.click(field[0], "the name field")
        self.screen.type(name)
        self.answer(prompt, "msg002")
        self.answer(self.alert(self.msg("msg042")), "msg002")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def stored_samples(db_path, name):
    con = sqlite3.connect("file:%s?mode=ro" % db_path, uri=True)
    try:
        rows = con.execute("select id from devicelist where name = ?", (name,)).fetchall()
        if len(rows) != 1:
            return None
        return con.execute("select count(*) from devicedata where deviceid = ?", rows[0]).fetchone()[0]
    finally:
        con.close()


def load_texts(messages, lang):
    texts = {}
    for name in (lang + ".json", os.path.join("ui", "app.%s.json" % lang)):
        with open(os.path.join(messages, name), encoding="utf-8") as f:
            texts.update(json.load(f))
    return texts


def start_session(tmp, simulator):
    """Xvfb, the logger simulator and the accessibility bus: (env, home, xvfb, sim, link)."""
    home = os.path.join(tmp, "home")
    os.makedirs(home, mode=0o700)
    env = dict(os.environ)
    for k in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(k, None)
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_RUNTIME_DIR=tmp,
               QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", TAMSEL_LANG="en",
               TAMSEL_PACING="0.1", TZ="Europe/Berlin")
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,))
    os.close(write_fd)
    link = os.path.join(tmp, "logger")
    sim = subprocess.Popen([simulator, "--link", link, "--model", "41", "--records", str(SAMPLES)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        env["DISPLAY"] = ":" + number
        env["TAMSEL_PORT"] = link
        wait_until("the simulator", lambda: os.path.exists(link))
        import pyatspi
        pyatspi.Registry.getDesktop(0).childCount  # starts the accessibility bus before the application
    except Exception:
        stop_session(xvfb, sim)
        raise
    return env, home, xvfb, sim, link


def stop_session(xvfb, sim):
    sim.terminate()
    sim.wait()
    xvfb.terminate()
    xvfb.wait()


def show_logs(runs):
    for r in runs:
        with open(r.log.name, "rb") as log:
            seen = "in" if r.tree.app() is not None else "NOT in"
            sys.stderr.write("--- %s (%s the accessibility tree; last lines)\n" % (r.label, seen))
            # The worker's idle checks of the port say nothing: leave them out.
            lines = [l for l in log.readlines() if l.strip() != b"IDLE_STATUS"]
            sys.stderr.write(b"".join(lines[-25:]).decode("utf-8", "replace"))


def inner(tamsel, simulator, messages):
    texts = load_texts(messages, "en")
    with tempfile.TemporaryDirectory(prefix="tamsel-quit-") as tmp:
        try:
            env, home, xvfb, sim, link = start_session(tmp, simulator)
        except Failure as f:
            sys.stderr.write("quit_driver: %s\n" % f)
            return 1
        runs = []
        try:
            screen = Screen(env["DISPLAY"])

            # The menu's Quit, second button: still running and storing; closing, first button: exit 0.
            run = Run([tamsel], env, screen, texts, "menu-then-close")
            runs.append(run)
            run.ready()
            run.menu_quit()
            box = run.alert(texts["msg024"])
            run.answer(box, "msg003")
            run.keeps_running()
            run.store("coldroom1")
            count = stored_samples(os.path.join(home, "Tamsel", "tamsellog.db"), "coldroom1")
            if count != SAMPLES:
                raise Failure("the database holds %r samples of the stored set, not %d" % (count, SAMPLES))
            run.close_window()
            run.answer(run.alert(texts["msg024"]), "msg002")
            run.ends_with(0)

            # Closing the window, second button; the menu's Quit, first button.
            run = Run([tamsel], env, screen, texts, "close-then-menu")
            runs.append(run)
            run.ready()
            run.close_window()
            run.answer(run.alert(texts["msg024"]), "msg003")
            run.keeps_running()
            run.menu_quit()
            run.answer(run.alert(texts["msg024"]), "msg002")
            run.ends_with(0)

            # In Chinese, Qt's own save panel speaks Chinese: the toolkit's translations were loaded at
            # start-up. Without them its buttons read "Save" and "Cancel".
            zh = load_texts(messages, "zh_CN")
            run = Run([tamsel], dict(env, TAMSEL_LANG="zh_CN"), screen, zh, "chinese-save-panel")
            runs.append(run)
            run.ready()
            item = wait_until("the Text item", lambda: run.tree.find("push button", zh["Toolbar9"]))
            run.click(item[0], "Text")
            panel = wait_until("the save panel", lambda: run.tree.find("dialog"))[0]
            names = wait_until("the panel's buttons",
                               lambda: [b.name for b in run.tree.find("push button", under=panel)])
            if "取消" not in names or any(n.replace("&", "") in ("Save", "Cancel") for n in names):
                raise Failure("the save panel's buttons are %r, not Qt's Chinese texts" % names)
            cancel = run.tree.find("push button", "取消", under=panel)
            run.click(cancel[0], "取消")
            wait_until("the panel to close", lambda: not run.tree.showing(panel))
            run.menu_quit()
            run.answer(run.alert(zh["msg024"]), "msg002")
            run.ends_with(0)
            return 0
        except Failure as f:
            sys.stderr.write("quit_driver: %s\n" % f)
            show_logs(runs)
            return 1
        finally:
            for r in runs:
                r.stop()
            stop_session(xvfb, sim)


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: quit_driver.py TAMSEL TAMSEL_SIM MESSAGES_DIR\n")
        return 2
    for tool in ("Xvfb", "dbus-run-session"):
        if not shutil.which(tool):
            sys.stderr.write("quit_driver: %s is needed\n" % tool)
            return 1
    if os.environ.get("TAMSEL_QUIT_DRIVER_SESSION") != "1":
        return in_private_session(argv, "TAMSEL_QUIT_DRIVER_SESSION")
    return inner(*argv[1:])


def in_private_session(argv, flag):
    """Runs the driver again in a D-Bus session of its own. The services the session starts (the
    accessibility bus) get a runtime folder of their own too, so that drivers running side by side
    never meet on one accessibility bus."""
    with tempfile.TemporaryDirectory(prefix="tamsel-session-") as runtime:
        os.chmod(runtime, 0o700)
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
        env[flag] = "1"
        return subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(argv[0])] + argv[1:],
                              env=env).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv))
