#!/usr/bin/env python3
"""Sends one mail with attached report files through an SMTP server.

Usage: simple-mailer.py USER HOST PORT FROM TO SUBJECT BODY [ATTACHMENT ...]

The account password is the first line of standard input (an empty line means no login); the rest
of standard input is ignored. Exit status 0 means the server accepted the mail; any failure ends with
a one-line reason on standard error and a non-zero status.

STARTTLS is used whenever the server offers it. The password is only sent when the server offers
AUTH on an encrypted connection; otherwise the mail is tried without logging in, so the password
never travels in the clear.
"""

import email.utils
import mimetypes
import os
import smtplib
import ssl
import sys
from email.message import EmailMessage
from email.policy import SMTP as SMTP_POLICY

TIMEOUT_SECONDS = 60


class MailError(Exception):
    pass


def read_password():
    line = sys.stdin.buffer.readline()
    try:
        sys.stdin.buffer.read()  # drain the rest so the writer never blocks
    except OSError:
        pass
    return line.rstrip(b"\r\n").decode("utf-8", errors="replace")


def build_message(sender, recipient, subject, body, attachments):
    msg = EmailMessage(policy=SMTP_POLICY)
    msg["From"] = sender
    msg["To"] = recipient
    msg["Subject"] = subject  # non-ASCII text is encoded (RFC 2047) by the policy
    msg["Date"] = email.utils.formatdate(localtime=True)
    domain = sender.rpartition("@")[2] or None
    msg["Message-ID"] = email.utils.make_msgid(domain=domain)
    msg.set_content(body)
    for path in attachments:
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            raise MailError("cannot read attachment %s: %s" % (path, e.strerror or e))
        ctype, encoding = mimetypes.guess_type(path)
        if ctype is None or encoding is not None:
            ctype = "application/octet-stream"
        maintype, subtype = ctype.split("/", 1)
        # The reports are UTF-8 text: say so, or mail programs guess a local code page.
        params = {"charset": "utf-8"} if maintype == "text" else None
        # Non-ASCII file names are encoded (RFC 2231) by the policy.
        msg.add_attachment(data, maintype=maintype, subtype=subtype, filename=os.path.basename(path),
                           params=params)
    return msg


def send(user, host, port, sender, recipient, msg, password):
    try:
        port_number = int(port)
    except ValueError:
        raise MailError("invalid port %r" % port)
    with smtplib.SMTP(host, port_number, timeout=TIMEOUT_SECONDS) as smtp:
        smtp.ehlo_or_helo_if_needed()
        encrypted = False
        if smtp.has_extn("starttls"):
            smtp.starttls(context=ssl.create_default_context())
            smtp.ehlo()
            encrypted = True
        if password and encrypted and smtp.has_extn("auth"):
            smtp.login(user, password)
        refused = smtp.send_message(msg, from_addr=sender, to_addrs=[recipient])
        if refused:
            raise MailError("recipient refused: %s" % recipient)


def describe(e):
    if isinstance(e, smtplib.SMTPRecipientsRefused):
        return "recipient refused: " + ", ".join(
            "%s (%d %s)" % (addr, code, text.decode("utf-8", "replace"))
            for addr, (code, text) in e.recipients.items())
    if isinstance(e, smtplib.SMTPAuthenticationError):
        return "authentication failed (%d)" % e.smtp_code
    if isinstance(e, smtplib.SMTPSenderRefused):
        return "sender refused (%d)" % e.smtp_code
    if isinstance(e, smtplib.SMTPResponseException):
        return "server error %d %s" % (e.smtp_code, e.smtp_error.decode("utf-8", "replace"))
    if isinstance(e, ConnectionRefusedError):
        return "connection refused"
    if isinstance(e, (TimeoutError, OSError)) and "timed out" in str(e):
        return "timed out after %d s" % TIMEOUT_SECONDS
    if isinstance(e, ssl.SSLError):
        return "TLS failed: %s" % (e.reason or e)
    return str(e) or e.__class__.__name__


def main(argv):
    if len(argv) < 8:
        sys.stderr.write("simple-mailer: usage: USER HOST PORT FROM TO SUBJECT BODY [ATTACHMENT ...]\n")
        return 2
    user, host, port, sender, recipient, subject, body = argv[1:8]
    attachments = argv[8:]
    password = read_password()
    try:
        msg = build_message(sender, recipient, subject, body, attachments)
        send(user, host, port, sender, recipient, msg, password)
    except Exception as e:  # every failure is one line and a non-zero status
        reason = describe(e).replace("\n", " ")
        sys.stderr.write("simple-mailer: %s\n" % reason)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
