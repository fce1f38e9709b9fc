"""The signon server (0xE009): exchange of attributes 0x7003, get signon information 0x7004, change
password 0x7005, generate profile token 0x7007, and the end datastream 0x7006.

Replies carry the template's primary and secondary return codes (bytes 0 to 3) and code points; the
listener's faults["<request id>"] knobs shape them (connection.py), and these are the signon server's
own: downlevel N (0x7003: the first N exchanges answered 1/10), verifyToken "missing" | "wrong" |
"other-form" (0x7004, 0x7005)."""
import hmac
import secrets

import auth
import hostcrypto
from datastream import u16, u32
from handlers import HostServer, register, host_text
from hostconfig import codec_of
from hoststate import host_date

DEFAULT_DATES = {
    "current": (0x1106, "2024-05-02 09:30:00"),
    "previous": (0x1107, "2024-05-01 17:05:00"),
    "expires": (0x1108, "2024-12-31 00:00:00"),
    "profileUsage": (0x1110, "2024-05-02 09:30:00"),
    "functionUsage": (0x1111, "2024-04-01 00:00:00"),
    "functionHierarchy": (0x1112, "2024-03-01 00:00:00"),
    "localizedProfile": (0x1123, "2024-02-01 00:00:00"),
    "centralizedProfile": (0x1125, "2024-01-15 00:00:00"),
}


def host_message(message, host_ccsid):
    """One 0x112B code point's data: CCSID A, CCSID B, severity, seven length-prefixed fields; fields 4
    and 6 in CCSID A, field 5 in CCSID B, fields 0 to 3 in the host's CCSID."""
    a = message.get("ccsidA", 37)
    b = message.get("ccsidB", 37)
    out = u32(a) + u32(b) + u16(message.get("severity", 0))
    for i, field in enumerate(message["fields"]):
        if isinstance(field, dict):
            raw = bytes.fromhex(field["hex"])
        else:
            ccsid = a if i in (4, 6) else b if i == 5 else host_ccsid
            raw = field.encode(codec_of(ccsid, "message field"), "replace")
        out += u32(len(raw)) + raw
    return out


@register(0xE009)
class SignonServer(HostServer):
    def __init__(self, conn):
        super().__init__(conn)
        self.authenticated = False

    # --- helpers ---

    def verify_point(self, request_id, result):
        """The verify token code point of the form used, shaped by the verifyToken knob."""
        if result.verify is None:
            return []
        code = 0x110B if result.form == "des" else 0x111A
        value = result.verify
        knob = self.conn.faults(request_id).get("verifyToken")
        if knob == "missing":
            return []
        if knob == "wrong":
            value = value[:-1] + bytes([value[-1] ^ 0x01])
        elif knob == "other-form":
            code = 0x111A if code == 0x110B else 0x110B
            value = secrets.token_bytes(20 if code == 0x111A else 8)
        return [(code, value)]

    def message_points(self, user):
        messages = user.spec.get("messages", []) if user is not None else []
        if not messages:
            return []
        ccsid = self.state.host["ccsid"]
        return [(0x112A, u16(len(messages)))] + [(0x112B, host_message(m, ccsid)) for m in messages]

    def user_point(self, name):
        return [(0x1104, u32(37) + hostcrypto.host_user_id(name))] if name else []

    def accepts(self, frame, request_id, total, header_id, template_length):
        if request_id != 0x7003 and self.conn.password_level >= 4 and self.conn.strict:
            self.conn.fault("a request followed the exchange of attributes at password level 4",
                            requestId="%04X" % request_id)
            return False
        return self.check_header(frame, request_id, total, header_id, template_length)

    # --- requests ---

    async def exchange_attributes(self, frame):
        conn = self.conn
        points = await self.opened(frame, 0x7003, 52, 0, 0)
        if points is None:
            return False
        seed = points.get(0x1103)
        if conn.strict and (len(points.get(0x1101, b"")) != 4 or len(points.get(0x1102, b"")) != 2
                            or seed is None or len(seed) != 8):
            conn.fault("exchange of attributes without client version, level and an 8-byte seed")
            await conn.close()
            return False
        conn.attr_exchanges += 1
        level = int.from_bytes(points.get(0x1102, b"\x00\x00"), "big")
        conn.log("client-level", level=level, exchange=conn.attr_exchanges)
        if conn.attr_exchanges <= int(conn.faults(0x7003).get("downlevel", 0)):
            return await conn.reply(0x7003, 0xF003, u16(1) + u16(10), [])
        conn.client_seed = bytes(seed) if seed else bytes(8)
        conn.server_seed = secrets.token_bytes(8)
        conn.seed_used = False
        conn.log("seeds", clientSeed=conn.client_seed.hex(), serverSeed=conn.server_seed.hex())
        host = self.state.host
        cps = [(0x1101, u32(host["vrm"])), (0x1102, u16(host["serverLevel"])), (0x1103, conn.server_seed),
               (0x1119, bytes([host["passwordLevel"] & 0xFF])), (0x111F, host_text(self.state, host["jobName"]))]
        return await conn.reply(0x7003, 0xF003, u16(0) + u16(0), cps)

    async def get_signon_info(self, frame):
        conn = self.conn
        points = await self.opened(frame, 0x7004, template_length=1)
        if points is None:
            return False
        result = auth.authenticate(conn, frame.template[0], points, "7004")
        cps = []
        user = result.user
        if result.proven:
            cps += self.user_point(result.name)
            spec = user.spec if user is not None else {}
            dates = spec.get("dates", {})
            for key, (code, default) in DEFAULT_DATES.items():
                cps.append((code, host_date(dates.get(key, default))))
            cps.append((0x1109, u16(result.failed_before)))
            cps.append((0x110A, u16(self.state.host["signonLimit"])))
            cps += self.verify_point(0x7004, result)
            cps.append((0x1114, u32(self.state.host["ccsid"])))
            cps.append((0x1118, u32(spec.get("tokenExpireTime", 3600))))
            cps.append((0x1120, bytes([spec.get("adminSysIndicator", 0) & 0xFF])))
            cps.append((0x1121, bytes([spec.get("adminProfileType", 1) & 0xFF])))
            for code, key in ((0x1122, "localizedProfileID"), (0x1124, "centralizedProfileID")):
                text = spec.get(key, "")
                cps.append((code, hostcrypto.ebcdic10(hostcrypto.host_user_id(text)) if text
                            else bytes([0x40]) * 10))
        cps += self.message_points(user)
        return await conn.reply(0x7004, 0xF004, u16(result.codes[0]) + u16(result.codes[1]), cps)

    async def change_password(self, frame):
        conn = self.conn
        points = await self.opened(frame, 0x7005, template_length=1)
        if points is None:
            return False
        scheme = frame.template[0]
        result = auth.authenticate(conn, scheme, points, "7005", allow_expired=True)
        if result.proven and result.user is not None and conn.strict:
            result = self.apply_change(points, result)
        elif result.proven and result.user is not None:
            conn.check("change", "trusted")
        cps = self.verify_point(0x7005, result) if result.ok else []
        cps += self.message_points(result.user)
        return await conn.reply(0x7005, 0xF005, u16(result.codes[0]) + u16(result.codes[1]), cps)

    def apply_change(self, points, result):
        """Decrypts both protected passwords, checks the old one and the new one's rules, and keeps the
        new password; the verify token becomes that of the last step (under the new password's token)."""
        conn = self.conn
        user = result.user
        ebcdic_user = points[0x1104]
        prot_old, prot_new = points.get(0x110C), points.get(0x110D)
        if prot_old is None or prot_new is None:
            conn.fault("change without both protected passwords")
            return auth.Result(auth.UNEXPECTED, user)
        c, v = conn.client_seed, conn.server_seed
        if result.form == "des":
            des = self.state.des
            user10 = hostcrypto.ebcdic10(ebcdic_user)
            old10 = hostcrypto.des_password(user.password)
            token_old = des.token(user10, old10)
            opened = des.unprotect(prot_new, user10, token_old, hostcrypto.SEQUENCE_ONE, c, v)
            if opened is None:
                conn.fault("protected new password of %d bytes" % len(prot_new))
                return auth.Result(auth.UNEXPECTED, user)
            new10, s, _ = opened
            opened = des.unprotect(prot_old, user10, des.token(user10, new10), s, c, v)
            if opened is None:
                conn.fault("protected old password of %d bytes" % len(prot_old))
                return auth.Result(auth.UNEXPECTED, user)
            old_seen, s, verify = opened
            old_ok = hmac.compare_digest(old_seen, old10)
            new_text = bytes(hostcrypto.FROM_EBCDIC[b] for b in new10).split(b" ")[0].decode("latin-1")
            new_length = len(new_text)
            too_long = False
        else:
            user20 = hostcrypto.sha_user(ebcdic_user)
            old = hostcrypto.sha_password(user.password)[:256]
            old_length = int.from_bytes(points.get(0x111C, b""), "big")
            new_length = int.from_bytes(points.get(0x111D, b""), "big")
            if (len(prot_new) % 20 or len(prot_old) % 20 or len(prot_new) > 260 or len(prot_old) > 260
                    or new_length > len(prot_new) or old_length > len(prot_old) or new_length % 2):
                conn.fault("protected passwords of %d and %d bytes for lengths %d and %d"
                           % (len(prot_old), len(prot_new), old_length, new_length))
                return auth.Result(auth.UNEXPECTED, user)
            token_old = hostcrypto.sha_token(user20, old)
            clear_new, s = hostcrypto.sha_protect(prot_new, token_old, v, c, user20, hostcrypto.SEQUENCE_ONE)
            new = clear_new[:new_length]
            token_new = hostcrypto.sha_token(user20, new)
            clear_old, s = hostcrypto.sha_protect(prot_old, token_new, v, c, user20, s)
            old_ok = old_length == len(old) and hmac.compare_digest(clear_old[:old_length], old)
            verify = hostcrypto.sha_verify(token_new, v, c)
            new_text = new.decode("utf-16-be", "replace")
            too_long = new_length > 256
        if not old_ok:
            conn.check("protected old password", "refused", user=result.name)
            return auth.Result(auth.WRONG_PASSWORD, user)
        rule = user.spec.get("newPasswordRule")
        if rule is not None:
            conn.check("new password rules", "refused", user=result.name, primary=rule[0], secondary=rule[1])
            return auth.Result(tuple(rule), user)
        if too_long or new_length == 0:
            conn.check("new password rules", "refused", user=result.name, length=new_length)
            return auth.Result((3, 1), user)
        user.password = new_text
        user.expired = False
        conn.check("change", "accepted", user=result.name, form=result.form, newLength=new_length)
        return auth.Result((0, 0), user, result.form, verify, result.name)

    async def generate_token(self, frame):
        conn = self.conn
        points = await self.opened(frame, 0x7007, template_length=2)
        if points is None:
            return False
        if self.state.host["serverLevel"] < 2:
            conn.fault("profile token asked of a signon server below level 2")
            codes = self.state.host["tokenRefusal"]
            return await conn.reply(0x7007, 0xF007, u16(codes[0]) + u16(codes[1]), [])
        result = auth.authenticate(conn, frame.template[0], points, "7007", allow_token=True)
        cps = []
        if result.ok:
            timeout = int.from_bytes(points.get(0x1117, b"\x00\x00\x0e\x10"), "big")
            token = self.state.issue_token(result.user, timeout) if result.user is not None else \
                secrets.token_bytes(32)
            conn.log("token-issued", tokenType=points.get(0x1116, b"").hex(), timeout=timeout)
            cps += self.user_point(result.name)
            cps += [(0x1115, token), (0x1118, u32(timeout))]
        cps += self.message_points(result.user)
        return await conn.reply(0x7007, 0xF007, u16(result.codes[0]) + u16(result.codes[1]), cps)

    async def end(self, frame):
        self.conn.end_datastream = True
        self.conn.log("end-datastream", requestId="7006")
        return True

    requests = {0x7003: exchange_attributes, 0x7004: get_signon_info, 0x7005: change_password,
                0x7007: generate_token, 0x7006: end}
