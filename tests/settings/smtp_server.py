#!/usr/bin/env python3
"""A real SMTP server on loopback for the tests.

As a module: start_server(maildir) -> (controller, port). As a program: smtp_server.py MAILDIR prints
the port it listens on as its first line and serves until its standard input closes.

The server binds port 0 itself, so the port it reports is the one it holds. It refuses every
recipient whose address contains "refused" and writes each delivered mail, parsed, as a JSON file
into MAILDIR (written under another name and renamed, so a reader never sees half a mail).
"""

import base64
import email
import email.policy
import json
import os
import sys
import threading

from aiosmtpd.controller import Controller


class RecordingHandler:
    def __init__(self, maildir):
        self.maildir = maildir
        self.count = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if "refused" in address:
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        msg = email.message_from_bytes(envelope.content, policy=email.policy.default)
        body = msg.get_body(preferencelist=("plain",))
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "from": str(msg["From"]),
            "to": str(msg["To"]),
            "subject": str(msg["Subject"]),
            "body": body.get_content() if body is not None else "",
            "attachments": [
                {"filename": part.get_filename(),
                 "charset": part.get_content_charset() or "",
                 "data": base64.b64encode(part.get_payload(decode=True) or b"").decode("ascii")}
                for part in msg.iter_attachments()
            ],
        }
        with self.lock:
            self.count += 1
            name = os.path.join(self.maildir, "%04d.json" % self.count)
        with open(name + ".part", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.replace(name + ".part", name)
        return "250 Message accepted"


class LoopbackController(Controller):
    def _trigger_server(self):
        # Bound to port 0: take the port the system gave before the controller connects to itself.
        self.port = self.server.sockets[0].getsockname()[1]
        super()._trigger_server()


def start_server(maildir):
    controller = LoopbackController(RecordingHandler(maildir), hostname="127.0.0.1", port=0)
    controller.start()
    return controller, controller.port


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: smtp_server.py MAILDIR\n")
        return 2
    controller, port = start_server(argv[1])
    print(port, flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
