"""What the simulated host remembers while it runs: its users (passwords, failed signons, a changed
password), the profile tokens it issued, and the digests of the Kerberos tickets it accepted.
Nothing of it is written anywhere; the transcript never holds a configured password."""
import datetime
import hashlib
import hmac
import secrets
import time

import hostcrypto


class User:
    def __init__(self, spec, limit):
        self.name = spec["user"]
        self.password = spec.get("password", "")
        self.expired = bool(spec.get("expired", False))
        self.failed = int(spec.get("failedSignons", 0))
        self.limit = limit
        self.disabled = bool(spec.get("disabled", False))
        self.spec = spec

    @property
    def ebcdic(self):
        return hostcrypto.host_user_id(self.name)

    def failed_signon(self):
        """Counts a wrong proof; True when the user is now disabled."""
        self.failed += 1
        if self.limit and self.failed >= self.limit:
            self.disabled = True
        return self.disabled


class HostState:
    def __init__(self, config):
        self.config = config
        self.host = config["host"]
        self.des = hostcrypto.DesForm(config["keyMask"])
        limit = self.host["signonLimit"]
        self.users = {}
        for spec in config["users"]:
            user = User(spec, limit)
            self.users[user.ebcdic] = user
        self.tokens = []  # (token, user, expiry)
        self.tickets = set()
        self.fail_counts = {}

    def user(self, ebcdic_user):
        return self.users.get(bytes(ebcdic_user[:10]).rstrip(b"\x40"))

    def issue_token(self, user, timeout):
        token = secrets.token_bytes(32)
        self.tokens.append((token, user, time.time() + max(timeout, 1)))
        return token

    def token_user(self, token):
        """The user of a token this host issued and that has not expired (compared in constant time)."""
        found = None
        for known, user, expiry in self.tokens:
            if hmac.compare_digest(known, token) and time.time() <= expiry:
                found = user
        return found

    def remember_ticket(self, ticket, check_only=False):
        """False for a ticket accepted before; otherwise True, and the ticket is remembered unless only
        checked. The digests stand in for the replay cache that the tests' Kerberos library runs without."""
        digest = hashlib.sha256(ticket).digest()
        if digest in self.tickets:
            return False
        if not check_only:
            self.tickets.add(digest)
        return True

    def fail_first(self, listener):
        """True while the listener's first K authentication requests are still to be refused."""
        spec = listener.get("failFirst")
        if not spec:
            return False
        used = self.fail_counts.get(listener["name"], 0)
        if used >= spec["count"]:
            return False
        self.fail_counts[listener["name"]] = used + 1
        return True


def host_date(text):
    """An 8-byte host date from "YYYY-MM-DD[ HH:MM:SS]": year u16, month, day, hour, minute, second, 0."""
    if isinstance(text, str):
        value = datetime.datetime.fromisoformat(text)
        return value.year.to_bytes(2, "big") + bytes([value.month, value.day, value.hour, value.minute,
                                                       value.second, 0])
    return bytes.fromhex(text["hex"])
