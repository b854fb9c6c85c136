#!/usr/bin/env python3
"""Sends one mail with attached report files through an SMTP server.

Usage: simple-mailer.py USER HOST PORT FROM TO SUBJECT BODY [ATTACHMENT ...]

The account password is the first line of standard input (an empty line means no login); the rest
of standard input is ignored.

The connection's security is the environment variable TAMSEL_SMTP_SECURITY:
  starttls  a plain connection made private with STARTTLS (port 587); a server that does not offer
            STARTTLS is refused before anything but EHLO and QUIT has been said.
  tls       TLS from the first byte (port 465).
  none      no encryption at all (port 25); the password, when the server asks for one, goes in
            plain text.
  (unset)   as this mailer always did: STARTTLS whenever the server offers it, and the password
            only over an encrypted connection; otherwise the mail goes without logging in.
The server's certificate is always verified, against the system's authorities, or only against
those in the file TAMSEL_SMTP_CAFILE names (for tests). A password is sent only when one is given
and the server offers AUTH.

Exit status 0 means the server accepted the mail. A failure ends with a one-line reason on standard
error and a status that tells it (EXIT_* below; the application turns them into its own words).
"""

import email.utils
import mimetypes
import os
import smtplib
import socket
import ssl
import sys
from email.message import EmailMessage
from email.policy import SMTP as SMTP_POLICY

TIMEOUT_SECONDS = 60

EXIT_FAILED = 1        # anything not listed below
EXIT_USAGE = 2
EXIT_UNREACHABLE = 10  # the server's name is not found, or there is no way to it
EXIT_REFUSED = 11      # nothing accepts connections on that port
EXIT_TLS = 12          # the TLS handshake failed
EXIT_CERTIFICATE = 13  # the server's certificate could not be verified
EXIT_NO_STARTTLS = 14  # STARTTLS chosen, and the server does not offer it
EXIT_LOGIN = 15        # the server refused the user name or the password
EXIT_RECIPIENT = 16    # the server refused the recipient
EXIT_SENDER = 17       # the server refused the sender
EXIT_TIMEOUT = 18      # the server did not answer in time
EXIT_REJECTED = 19     # the server refused the mail, or closed the connection
EXIT_NO_LOGIN = 20     # the server wants a login that was not made (no AUTH where the password may go)

SECURITIES = ("starttls", "tls", "none", "")


class MailError(Exception):
    def __init__(self, reason, status=EXIT_FAILED):
        super().__init__(reason)
        self.status = status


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


def tls_context():
    cafile = os.environ.get("TAMSEL_SMTP_CAFILE") or None
    # Certificates and host names are checked (CERT_REQUIRED, check_hostname) by the default context.
    return ssl.create_default_context(cafile=cafile)


def connect(host, port, security, context):
    try:
        if security == "tls":
            return smtplib.SMTP_SSL(host, port, timeout=TIMEOUT_SECONDS, context=context)
        return smtplib.SMTP(host, port, timeout=TIMEOUT_SECONDS)
    except ConnectionRefusedError:
        raise MailError("connection refused by %s port %d" % (host, port), EXIT_REFUSED)
    except socket.gaierror as e:
        raise MailError("server %s not found: %s" % (host, e.strerror or e), EXIT_UNREACHABLE)
    except (ssl.SSLError, TimeoutError, smtplib.SMTPException):
        raise
    except OSError as e:
        raise MailError("cannot connect to %s port %d: %s" % (host, port, e.strerror or e),
                        EXIT_UNREACHABLE)


def send(user, host, port, sender, recipient, msg, password, security):
    try:
        port_number = int(port)
    except ValueError:
        raise MailError("invalid port %r" % port, EXIT_USAGE)
    context = tls_context()
    smtp = connect(host, port_number, security, context)
    try:
        smtp.ehlo_or_helo_if_needed()
        encrypted = security == "tls"
        if security == "starttls" and not smtp.has_extn("starttls"):
            # Nothing but EHLO has been said: the mail, the sender and the password stay here.
            raise MailError("the server does not offer STARTTLS", EXIT_NO_STARTTLS)
        if security in ("starttls", "") and smtp.has_extn("starttls"):
            smtp.starttls(context=context)
            smtp.ehlo()
            encrypted = True
        if password and smtp.has_extn("auth") and (encrypted or security == "none"):
            smtp.login(user, password)
        refused = smtp.send_message(msg, from_addr=sender, to_addrs=[recipient])
        if refused:
            raise MailError("recipient refused: %s" % recipient, EXIT_RECIPIENT)
    finally:
        # Not "with": its QUIT could replace the failure by one of its own, or fail a mail the server
        # has already accepted.
        try:
            smtp.quit()
        except Exception:
            smtp.close()


def reply_text(e):
    text = e.smtp_error
    return text.decode("utf-8", "replace") if isinstance(text, bytes) else str(text)


def describe(e):
    """The one-line reason and the exit status of a failure."""
    if isinstance(e, MailError):
        return str(e), e.status
    if isinstance(e, smtplib.SMTPRecipientsRefused):
        return "recipient refused: " + ", ".join(
            "%s (%d %s)" % (addr, code, text.decode("utf-8", "replace"))
            for addr, (code, text) in e.recipients.items()), EXIT_RECIPIENT
    if isinstance(e, smtplib.SMTPAuthenticationError):
        return "login refused (%d %s)" % (e.smtp_code, reply_text(e)), EXIT_LOGIN
    if isinstance(e, smtplib.SMTPSenderRefused) and e.smtp_code == 530:
        return "the server requires a login (%s)" % reply_text(e), EXIT_NO_LOGIN
    if isinstance(e, smtplib.SMTPSenderRefused):
        return "sender refused (%d %s)" % (e.smtp_code, reply_text(e)), EXIT_SENDER
    if isinstance(e, smtplib.SMTPResponseException):
        return "server error %d %s" % (e.smtp_code, reply_text(e)), EXIT_REJECTED
    if isinstance(e, smtplib.SMTPServerDisconnected):
        return "the server closed the connection: %s" % e, EXIT_REJECTED
    if isinstance(e, ssl.SSLCertVerificationError):
        return "certificate not verified: %s" % (e.verify_message or e.reason or e), EXIT_CERTIFICATE
    if isinstance(e, ssl.SSLError):
        return "TLS handshake failed: %s" % (e.reason or e), EXIT_TLS
    if isinstance(e, TimeoutError):
        return "no answer within %d s" % TIMEOUT_SECONDS, EXIT_TIMEOUT
    if isinstance(e, ConnectionError):
        return "the server closed the connection: %s" % (e.strerror or e), EXIT_REJECTED
    return str(e) or e.__class__.__name__, EXIT_FAILED


def main(argv):
    if len(argv) < 8:
        sys.stderr.write("simple-mailer: usage: USER HOST PORT FROM TO SUBJECT BODY [ATTACHMENT ...]\n")
        return EXIT_USAGE
    user, host, port, sender, recipient, subject, body = argv[1:8]
    attachments = argv[8:]
    password = read_password()
    security = os.environ.get("TAMSEL_SMTP_SECURITY", "")
    if security not in SECURITIES:
        sys.stderr.write("simple-mailer: unknown TAMSEL_SMTP_SECURITY %r\n" % security)
        return EXIT_USAGE
    try:
        msg = build_message(sender, recipient, subject, body, attachments)
        send(user, host, port, sender, recipient, msg, password, security)
    except Exception as e:  # every failure is one line and a status that tells it
        reason, status = describe(e)
        sys.stderr.write("simple-mailer: %s\n" % reason.replace("\n", " "))
        return status
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
