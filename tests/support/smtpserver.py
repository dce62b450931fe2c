# A loopback SMTP server for the mail tests (Debian's python3-aiosmtpd): prints its port, keeps every
# message it takes in the given folder (envelope sender and recipients first, then the message), refuses
# every recipient "nobody@...", writes each message's decoded subject beside it, takes
# the login "user" with the password "right" only, and ends after the given seconds.
import asyncio
import email
import email.policy
import os
import sys

from aiosmtpd.smtp import SMTP, AuthResult

folder = sys.argv[1]
seconds = float(sys.argv[2])


class Keeper:
    count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("nobody@"):
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        Keeper.count += 1
        path = os.path.join(folder, "mail-%d.eml" % Keeper.count)
        with open(path + ".part", "wb") as out:
            out.write(("MAIL FROM: %s\n" % envelope.mail_from).encode())
            out.write(("RCPT TO: %s\n\n" % ",".join(envelope.rcpt_tos)).encode())
            out.write(envelope.original_content)
        # The subject as a mail program reads it (folding undone, encoded words decoded), beside the message.
        parsed = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        with open(path + ".subject", "wb") as out:
            out.write(str(parsed.get("Subject", "")).encode("utf-8"))
        os.rename(path + ".part", path)
        return "250 OK"


def check_login(server, session, envelope, mechanism, auth_data):
    ok = getattr(auth_data, "login", None) == b"user" and getattr(auth_data, "password", None) == b"right"
    return AuthResult(success=ok, handled=False)


async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: SMTP(Keeper(), authenticator=check_login, auth_require_tls=False), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await asyncio.sleep(seconds)


asyncio.run(main())
