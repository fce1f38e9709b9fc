"""The host's decision on one authentication request (start server, get signon information, change
password, generate profile token): which user, whether the proof holds, and the return codes.

In strict mode every substitute is recomputed with this connection's seeds and sequence number 1 and
compared in constant time; in trust mode any substitute is accepted. Each decision is recorded."""
import hmac

import hostcrypto

WRONG_PASSWORD = (3, 11)
DISABLED = (2, 2)
UNKNOWN_USER = (2, 1)
EXPIRED = (3, 13)
UNEXPECTED = (4, 0)
KERBEROS_VRM = 0x00050200


class Result:
    def __init__(self, codes, user=None, form=None, verify=None, name=None, token=None, failed_before=0):
        self.codes = codes
        self.user = user
        self.form = form  # "des", "sha", "kerberos" or "token"
        self.verify = verify
        self.name = name  # the user ID as the host names it in replies (text)
        self.token = token
        self.failed_before = failed_before

    @property
    def ok(self):
        return self.codes == (0, 0)

    @property
    def proven(self):
        """The proof held (also when the password has expired)."""
        return self.codes in ((0, 0), EXPIRED)


def form_of_scheme(scheme):
    return {1: "des", 3: "sha", 5: "kerberos", 2: "token"}.get(scheme)


def proof(state, form, user, ebcdic_user, client_seed, server_seed, sequence=hostcrypto.SEQUENCE_ONE):
    """(substitute, verify token) that the host expects from the user, or None when none can match."""
    if form == "des":
        password10 = hostcrypto.des_password(user.password)
        if password10 is None:
            return None
        return state.des.substitute(hostcrypto.ebcdic10(ebcdic_user), password10, sequence, client_seed,
                                    server_seed)
    user20 = hostcrypto.sha_user(ebcdic_user)
    token = hostcrypto.sha_token(user20, hostcrypto.sha_password(user.password)[:256])
    return (hostcrypto.sha_substitute(token, server_seed, client_seed, user20, sequence),
            hostcrypto.sha_verify(token, server_seed, client_seed))


def check_seeds(conn, what):
    """Strict: a request that proves a password needs both seeds, and a server seed serves once."""
    if conn.client_seed is None or conn.server_seed is None:
        conn.fault("no seeds were exchanged before " + what)
        return False
    if conn.seed_used:
        conn.fault("the server seed of this connection already served an authentication", request=what)
        return False
    return True


def authenticate(conn, scheme, points, what, allow_token=False, allow_expired=False):
    state = conn.state
    if state.fail_first(conn.spec):
        codes = tuple(conn.spec["failFirst"]["codes"])
        conn.check("fail first requests", "refused", request=what, primary=codes[0], secondary=codes[1])
        return Result(codes)
    if conn.strict and not check_seeds(conn, what):
        return Result(WRONG_PASSWORD)
    conn.seed_used = True
    form = form_of_scheme(scheme)
    if form == "kerberos":
        return kerberos(conn, points, what)
    if form == "token":
        if not allow_token:
            conn.fault("scheme 2 (profile token) is not allowed here", request=what)
            return Result(UNEXPECTED)
        return by_token(conn, points, what)
    if form is None:
        conn.fault("unknown authentication scheme %d" % scheme, request=what)
        return Result(UNEXPECTED)
    fits = "des" if conn.password_level <= 1 else "sha"
    if conn.strict and form != fits:
        conn.check("scheme fits password level", "refused", request=what, scheme=scheme,
                   passwordLevel=conn.password_level)
        return Result(WRONG_PASSWORD)
    ebcdic_user = points.get(0x1104)
    if ebcdic_user is None or not 1 <= len(ebcdic_user) <= 10:
        conn.fault("no user ID of 1 to 10 bytes", request=what)
        return Result(UNKNOWN_USER)
    user = state.user(ebcdic_user)
    name = bytes(ebcdic_user).decode("cp037").strip()
    substitute = points.get(0x1105)
    if not conn.strict:
        verify = None
        if user is not None:
            expected = proof(state, form, user, ebcdic_user, conn.client_seed or bytes(8), conn.server_seed or bytes(8))
            verify = expected[1] if expected else None
        conn.check("substitute", "trusted", request=what, user=name)
        return Result((0, 0), user, form, verify, name)
    if user is None:
        conn.check("user", "unknown", request=what, user=name)
        return Result(UNKNOWN_USER, name=name)
    if user.disabled:
        conn.check("user", "disabled", request=what, user=name)
        return Result(DISABLED, user, form, name=name)
    expected = proof(state, form, user, ebcdic_user, conn.client_seed, conn.server_seed)
    size = 8 if form == "des" else 20
    good = (expected is not None and substitute is not None and len(substitute) == size
            and hmac.compare_digest(expected[0], bytes(substitute)))
    if not good:
        disabled = user.failed_signon()
        conn.check("substitute", "refused", request=what, user=name, form=form, failedSignons=user.failed,
                   disabled=disabled)
        return Result(DISABLED if disabled else WRONG_PASSWORD, user, form, name=name)
    failed_before = user.failed
    user.failed = 0
    conn.check("substitute", "accepted", request=what, user=name, form=form)
    if user.expired and not allow_expired:
        conn.check("password", "expired", request=what, user=name)
        return Result(EXPIRED, user, form, expected[1], name, failed_before=failed_before)
    return Result((0, 0), user, form, expected[1], name, failed_before=failed_before)


def by_token(conn, points, what):
    token = points.get(0x1115)
    if token is None or len(token) != 32:
        conn.fault("a profile token of 32 bytes is missing", request=what)
        return Result(WRONG_PASSWORD)
    user = conn.state.token_user(bytes(token))
    if user is None:
        conn.check("profile token", "refused", request=what)
        return Result(WRONG_PASSWORD)
    conn.check("profile token", "accepted", request=what, user=user.name)
    return Result((0, 0), user, "token", name=user.name.upper())


def kerberos(conn, points, what):
    state = conn.state
    config = state.config.get("kerberos")
    refusal = tuple(config["refusal"]) if config else UNKNOWN_USER
    if state.host["vrm"] < KERBEROS_VRM:
        conn.check("kerberos", "refused", request=what, reason="host VRM below 0x00050200")
        return Result(refusal, form="kerberos")
    ticket = points.get(0x1115)
    if config is None or not ticket:
        conn.check("kerberos", "refused", request=what,
                   reason="no keytab configured" if config is None else "no ticket")
        return Result(refusal, form="kerberos")
    ticket = bytes(ticket)
    if not conn.strict:
        conn.check("kerberos", "trusted", request=what)
        return Result((0, 0), form="kerberos", name="")
    if not state.remember_ticket(ticket, check_only=True):
        conn.check("kerberos", "refused", request=what, reason="replayed ticket")
        return Result(refusal, form="kerberos")
    import kerberos_acceptor
    try:
        initiator = kerberos_acceptor.accept(ticket, config["hostName"])
    except kerberos_acceptor.Refused as e:
        conn.check("kerberos", "refused", request=what, reason=str(e))
        return Result(refusal, form="kerberos")
    state.remember_ticket(ticket)
    name = initiator.split("@")[0].upper()
    conn.check("kerberos", "accepted", request=what, user=name)
    user = state.user(hostcrypto.host_user_id(name))
    return Result((0, 0), user, "kerberos", name=name)
