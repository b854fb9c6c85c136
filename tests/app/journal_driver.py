#!/usr/bin/env python3
"""The developer log of the real application: filtered by category, and in the journal when standard
error is the journal's stream.

Usage: journal_driver.py TAMSEL TAMSEL_SIM

Starts the logger simulator and the application offscreen three times, each until its download is
shown and its idle poll has run for a while:

1. standard error a plain pipe: every line there, the idle poll ("IDLE_STATUS") too;
2. the same with QT_LOGGING_RULES dropping the poll's category: the poll is gone, the rest stays;
3. standard error the journal's stream (JOURNAL_STREAM names it, as systemd does for a program
   started from the desktop), the journal a datagram socket of this script: the lines arrive there
   with their category, priority and program name, none on standard error, and the poll only when
   the rules ask for it.
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

DEADLINE = 60.0


class Failure(Exception):
    pass


def fields(datagram):
    """The journal's native protocol: KEY=value lines, or KEY, a 64-bit length and the value."""
    out, i = {}, 0
    while i < len(datagram):
        nl = datagram.index(b"\n", i)
        line = datagram[i:nl]
        if b"=" in line:
            k, v = line.split(b"=", 1)
            i = nl + 1
        else:
            k = line
            n = int.from_bytes(datagram[nl + 1:nl + 9], "little")
            v = datagram[nl + 9:nl + 9 + n]
            if datagram[nl + 9 + n:nl + 10 + n] != b"\n":
                raise Failure("a field of length %d is not ended by a line feed" % n)
            i = nl + 10 + n
        out[k.decode()] = v.decode("utf-8", "replace")
    return out


def run(tamsel, simulator, tmp, label, extra_env, journal):
    home = os.path.join(tmp, label)
    os.makedirs(home)
    link = os.path.join(home, "logger")
    sim = subprocess.Popen([simulator, "--link", link, "--model", "41", "--records", "30"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    err_read, err_write = os.pipe()
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"), QT_QPA_PLATFORM="offscreen",
               TAMSEL_PORT=link, TAMSEL_PACING="0.1", TAMSEL_LANG="en")
    env.pop("JOURNAL_STREAM", None)
    env.pop("QT_LOGGING_RULES", None)
    sock = None
    if journal:
        path = os.path.join(home, "journal.socket")
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        sock.bind(path)
        sock.setblocking(False)
        st = os.fstat(err_write)
        env.update(JOURNAL_STREAM="%d:%d" % (st.st_dev, st.st_ino), TAMSEL_JOURNAL_SOCKET=path)
    env.update(extra_env)
    app = None
    stderr, entries = b"", []
    try:
        end = time.monotonic() + DEADLINE
        while not os.path.exists(link):
            if time.monotonic() > end:
                raise Failure("the simulator did not start")
            time.sleep(0.05)
        app = subprocess.Popen([tamsel], env=env, stdout=subprocess.DEVNULL, stderr=err_write)
        os.close(err_write)
        err_write = None
        os.set_blocking(err_read, False)
        shown_at = None
        while time.monotonic() < end:
            try:
                chunk = os.read(err_read, 65536)
                stderr += chunk
            except BlockingIOError:
                pass
            while sock:
                try:
                    entries.append(fields(sock.recv(1 << 20)))
                except BlockingIOError:
                    break
            messages = [e.get("MESSAGE") for e in entries] + stderr.decode("utf-8", "replace").splitlines()
            if shown_at is None and "UpdateUI 14" in messages:
                shown_at = time.monotonic()
            # The poll runs every tenth of a second at this pace: two seconds see many of them.
            if shown_at is not None and time.monotonic() - shown_at > 2.0:
                return stderr.decode("utf-8", "replace").splitlines(), entries
            time.sleep(0.05)
        raise Failure("%s: the download was never shown" % label)
    finally:
        if app:
            app.send_signal(signal.SIGTERM)
            app.wait()
        sim.terminate()
        sim.wait()
        os.close(err_read)
        if err_write is not None:
            os.close(err_write)
        if sock:
            sock.close()


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: journal_driver.py TAMSEL TAMSEL_SIM\n")
        return 2
    tamsel, simulator = argv[1:]
    tmp = tempfile.mkdtemp(prefix="tamsel-journal-")
    try:
        lines, _ = run(tamsel, simulator, tmp, "stderr", {}, False)
        for want in ("UpdateUI 5", "UpdateUI 24", "IDLE_STATUS"):
            if want not in lines:
                raise Failure("standard error lacks %r" % want)

        lines, _ = run(tamsel, simulator, tmp, "filtered", {"QT_LOGGING_RULES": "tamsel.logger.poll.debug=false"}, False)
        if "IDLE_STATUS" in lines:
            raise Failure("the poll's category was dropped, yet it was written")
        for want in ("UpdateUI 24", "ASK_FOR_HOSTORY_DATA", "read 160 bytes"):
            if want not in lines:
                raise Failure("dropping the poll dropped %r as well" % want)

        lines, entries = run(tamsel, simulator, tmp, "journal", {}, True)
        by_message = {}
        for e in entries:
            by_message.setdefault(e.get("MESSAGE"), e)
        for message, category in (("UpdateUI 24", "tamsel.app"), ("ASK_FOR_HOSTORY_DATA", "tamsel.logger"),
                                  ("Create database OK", "tamsel.store")):
            e = by_message.get(message)
            if e is None:
                raise Failure("the journal lacks %r" % message)
            if e.get("TAMSEL_CATEGORY") != category or e.get("PRIORITY") != "7" or \
                    e.get("SYSLOG_IDENTIFIER") != os.path.basename(tamsel) or not e.get("CODE_FILE"):
                raise Failure("%r arrived as %r" % (message, e))
        if "IDLE_STATUS" in by_message:
            raise Failure("the journal keeps the poll without being asked to")
        if "UpdateUI 24" in lines:
            raise Failure("a journal line went to standard error as well")

        _, entries = run(tamsel, simulator, tmp, "journal-poll", {"QT_LOGGING_RULES": "tamsel.logger.poll.debug=true"}, True)
        polls = [e for e in entries if e.get("MESSAGE") == "IDLE_STATUS"]
        if not polls or polls[0].get("TAMSEL_CATEGORY") != "tamsel.logger.poll":
            raise Failure("the rules ask for the poll, yet the journal has %d of it" % len(polls))
        return 0
    except Failure as f:
        sys.stderr.write("journal_driver: %s\n" % f)
        return 1
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
