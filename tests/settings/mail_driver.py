#!/usr/bin/env python3
"""Runs a test program against a real mail server and a real credential store.

Usage: mail_driver.py TEST_PROGRAM [ARGS...]

Re-runs itself inside a private D-Bus session (dbus-run-session), starts a Secret Service
(gnome-keyring-daemon, unlocked with an empty password) and the SMTP server of smtp_server.py,
then runs the test program with TAMSEL_SMTP_PORT (the port the server bound) and
TAMSEL_TEST_MAILDIR (where it writes each delivered mail) set. Afterwards the program's output and
its settings files are searched for the test passwords, which must appear in neither.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

# The passwords the test program uses; they must never show up in a log or a settings file.
SECRETS = [b"pw-Mail-91x", b"pw-Old-55q", b"pw-Db-47k", b"pw-Sign-63z", b"pw-Wrong-28j"]


def fail(reason):
    sys.stderr.write("mail_driver: %s\n" % reason)
    return 1


def wait_for_secret_service(timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        out = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.secrets"],
            capture_output=True, text=True)
        if "boolean true" in out.stdout:
            return True
        time.sleep(0.1)
    return False


def inner(argv):
    try:
        from smtp_server import start_server
    except ImportError:
        return fail("python3-aiosmtpd is needed")
    if not shutil.which("gnome-keyring-daemon"):
        return fail("gnome-keyring-daemon is needed")

    with tempfile.TemporaryDirectory(prefix="tamsel-mail-") as tmp:
        home = os.path.join(tmp, "home")
        runtime = os.path.join(tmp, "run")
        maildir = os.path.join(tmp, "mail")
        for d in (home, runtime, maildir):
            os.makedirs(d, mode=0o700)
        env = dict(os.environ)
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"))

        keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, env=env)
        keyring.stdin.write(b"\n")  # an empty password unlocks (or creates) the login keyring
        keyring.stdin.close()
        controller, port = start_server(maildir)
        try:
            if not wait_for_secret_service(10):
                return fail("the Secret Service did not start")
            env.update(TAMSEL_SMTP_PORT=str(port), TAMSEL_TEST_MAILDIR=maildir)
            run = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        finally:
            controller.stop()
            keyring.terminate()
            try:
                keyring.wait(5)
            except subprocess.TimeoutExpired:
                keyring.kill()

        output = run.stdout
        sys.stdout.buffer.write(output)
        sys.stdout.flush()
        rc = run.returncode
        for secret in SECRETS:
            if secret in output:
                rc = rc or fail("a password appeared in the log")
            for root, _, files in os.walk(os.path.join(home, ".config")):
                for name in files:
                    with open(os.path.join(root, name), "rb") as f:
                        if secret in f.read():
                            rc = rc or fail("a password appeared in the settings file " + name)
        return rc


def main(argv):
    if len(argv) < 2:
        return fail("usage: mail_driver.py TEST_PROGRAM [ARGS...]")
    if os.environ.get("TAMSEL_MAIL_DRIVER_SESSION") != "1":
        if not shutil.which("dbus-run-session"):
            return fail("dbus-run-session is needed")
        env = dict(os.environ, TAMSEL_MAIL_DRIVER_SESSION="1")
        return subprocess.run(["dbus-run-session", "--", sys.executable, os.path.abspath(argv[0])] + argv[1:],
                              env=env).returncode
    return inner(argv[1:])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
