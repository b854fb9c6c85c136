#!/usr/bin/env python3
"""A real SMTP server on loopback for the tests.

As a module: start_server(maildir, ...) -> (controller, port). As a program:

    smtp_server.py MAILDIR [--starttls CERT KEY | --tls CERT KEY] [--auth USER PASSWORD]

prints the port it listens on as its first line and serves until its standard input closes.
--starttls offers STARTTLS with that certificate, --tls speaks TLS from the first byte, and --auth
requires a login with that user name and password (offered also on a plain connection, so that a
client that would log in without encryption is seen doing so).

The server binds port 0 itself, so the port it reports is the one it holds. It refuses every
sender and recipient whose address contains "refused" and writes each delivered mail, parsed, as a
JSON file into MAILDIR (written under another name and renamed, so a reader never sees half a mail),
with whether it came encrypted ("tls") and the user who logged in ("user"). Every command it is
given goes, with whether it came encrypted, as one JSON line into MAILDIR/commands.jsonl.
"""

import base64
import email
import email.policy
import json
import logging
import os
import ssl
import sys
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult


class RecordingHandler:
    def __init__(self, maildir):
        self.maildir = maildir
        self.count = 0
        self.lock = threading.Lock()

    def note_command(self, command, encrypted):
        with self.lock:
            with open(os.path.join(self.maildir, "commands.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps({"command": command, "tls": encrypted}) + "\n")

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if "refused" in address:
            return "550 5.1.0 sender refused"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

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
            "tls": encrypted(server),
            "user": session.auth_data.login.decode() if session.authenticated else "",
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


def encrypted(server):
    return server.transport is not None and server.transport.get_extra_info("ssl_object") is not None


class RecordingSMTP(SMTP):
    """Notes every command before it is handled."""

    def __init__(self, handler, **kwargs):
        super().__init__(handler, **kwargs)
        for name, method in list(self._smtp_methods.items()):
            self._smtp_methods[name] = self._noted(name, method)

    def _noted(self, name, method):
        async def call(arg):
            self.event_handler.note_command(name, encrypted(self))
            return await method(arg)
        return call


class LoopbackController(Controller):
    def factory(self):
        return RecordingSMTP(self.handler, **self.SMTP_kwargs)

    def _trigger_server(self):
        # Bound to port 0: take the port the system gave before the controller connects to itself.
        self.port = self.server.sockets[0].getsockname()[1]
        super()._trigger_server()


def server_context(cert, key):
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    return context


def start_server(maildir, starttls=None, tls=None, auth=None):
    """starttls, tls: (certificate file, key file); auth: (user, password)."""
    kwargs = {}
    if starttls:
        kwargs["tls_context"] = server_context(*starttls)
    if tls:
        kwargs["ssl_context"] = server_context(*tls)
    if auth:
        user, password = (part.encode() for part in auth)

        def authenticator(server, session, envelope, mechanism, login):
            if login.login == user and login.password == password:
                return AuthResult(success=True, auth_data=login)
            return AuthResult(success=False, handled=False)

        kwargs.update(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    controller = LoopbackController(RecordingHandler(maildir), hostname="127.0.0.1", port=0, **kwargs)
    controller.start()
    return controller, controller.port


def main(argv):
    options, args = {}, argv[2:]
    while len(args) >= 3 and args[0] in ("--starttls", "--tls", "--auth"):
        options[args[0][2:]] = (args[1], args[2])
        args = args[3:]
    if len(argv) < 2 or args or ("starttls" in options and "tls" in options):
        sys.stderr.write("usage: smtp_server.py MAILDIR [--starttls CERT KEY | --tls CERT KEY] "
                         "[--auth USER PASSWORD]\n")
        return 2
    # aiosmtpd warns about a login offered without TLS, which is what --auth asks for here, and logs a
    # traceback for every handshake a client breaks off, which the certificate tests do on purpose.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore", UserWarning)
    controller, port = start_server(argv[1], **options)
    print(port, flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
