"""A local SMTP server for the mail tests: accepts every message and writes it to a folder.

Usage: smtp_sink.py FOLDER [--auth USER:PASSWORD] [--tls CERT KEY] [--refuse-starttls]
Binds 127.0.0.1 on a free port, writes the port to FOLDER/port when it listens, and for every
message received writes FOLDER/msg-N.eml (the raw message) and FOLDER/msg-N.env (MAIL FROM,
RCPT TO, the user that logged in and "tls" or "plain", one a line). Every AUTH command that
arrives, taken or not, adds its mechanism as a line to FOLDER/auth-seen. With --auth only that
user and password are accepted, over plain text as well. With --tls the server offers STARTTLS
and requires it. With --refuse-starttls it offers STARTTLS and answers it with 454. The server
ends itself when the test that started it is gone.
"""

import asyncio
import logging
import os
import socket
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult


class Sink:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "msg-%d" % self.count)
        login = session.auth_data.login.decode() if session.auth_data else ""
        with open(base + ".env.tmp", "w") as env:
            env.write(envelope.mail_from + "\n")
            env.write(",".join(envelope.rcpt_tos) + "\n")
            env.write(login + "\n")
            env.write(("tls" if session.ssl else "plain") + "\n")
        with open(base + ".eml", "wb") as eml:
            eml.write(envelope.original_content or envelope.content)
        os.rename(base + ".env.tmp", base + ".env")
        return "250 Message accepted"


class RecordingSMTP(SMTP):
    """Notes every AUTH command; with refuse_starttls, offers STARTTLS and refuses it."""

    def __init__(self, *args, folder, refuse_starttls=False, **kwargs):
        super().__init__(*args, **kwargs)
        self.folder = folder
        self.refuse_starttls = refuse_starttls

    async def smtp_AUTH(self, arg):
        with open(os.path.join(self.folder, "auth-seen"), "a") as seen:
            seen.write((arg or "").split(" ")[0] + "\n")
        await super().smtp_AUTH(arg)

    async def smtp_STARTTLS(self, arg):
        if self.refuse_starttls:
            await self.push("454 4.7.0 TLS not available due to temporary reason")
            return
        await super().smtp_STARTTLS(arg)


def make_authenticator(user, password):
    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = auth_data.login.decode() == user and auth_data.password.decode() == password
        return AuthResult(success=ok, handled=False, auth_data=auth_data)
    return authenticate


async def watch_parent(parent):
    while os.getppid() == parent:
        await asyncio.sleep(0.5)
    os._exit(0)


async def main():
    folder = sys.argv[1]
    args = sys.argv[2:]
    auth = None
    tls = None
    refuse_starttls = False
    while args:
        if args[0] == "--auth":
            auth = args[1].split(":", 1)
            args = args[2:]
        elif args[0] == "--tls":
            tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            tls.load_cert_chain(args[1], args[2])
            args = args[3:]
        elif args[0] == "--refuse-starttls":
            refuse_starttls = True
            args = args[1:]
        else:
            sys.exit("unknown argument " + args[0])
    sink = Sink(folder)
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    kwargs = {}
    if auth:
        kwargs = dict(authenticator=make_authenticator(*auth), auth_required=True,
                      auth_require_tls=False)
    if tls:
        kwargs.update(tls_context=tls, require_starttls=True)
    if refuse_starttls:
        # Only offered: the refusal comes before any handshake, so no certificate is needed.
        kwargs.update(tls_context=ssl.create_default_context(ssl.Purpose.CLIENT_AUTH))
    # AUTH over plain text is what some tests want: no warnings about it.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: RecordingSMTP(sink, hostname="sink.test", folder=folder, refuse_starttls=refuse_starttls, **kwargs),
        sock=sock)
    with open(os.path.join(folder, "port.tmp"), "w") as f:
        f.write(str(sock.getsockname()[1]))
    os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
    asyncio.get_running_loop().create_task(watch_parent(os.getppid()))
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
