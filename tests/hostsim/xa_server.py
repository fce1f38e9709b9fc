"""The database server's XA requests (server 0xE004 after the start-server exchange): open 0x1F80 and
the transaction requests 0x18A1 to 0x18A9, parsed strictly, answered with a 40-byte head (the total,
the error class at 34, the signed error code at 38) and, for recover, an xid list 0x38A1.

Codes come from a per-xid state model (active, ended, prepared; a committed or rolled-back xid is
forgotten) shared by every connection of the simulator, or from the listener's script:
  script {"18A1": {"codes": [100, 0], "class": 2, "xids": [{"formatID": 1, "gtrid": hex, "bqual": hex}]}}
takes the codes in order (then the model again); "xids" is what recover returns instead of the
prepared xids. A rollback-only xid: "rollbackOnly": true in the start request's script entry makes
the xids started from then on answer XA_RBROLLBACK (100) at prepare and commit.

Fault knobs, faults["<request>"]:
  shortHead N       only N bytes of the head, then a close
  total N           the head's total length field (below 40, or huge)
  extraData N       N more bytes of data (an unknown parameter 0x38FF)
  ll "zero"/"beyond" the xid list's LL 0, or 1000 beyond the data
  count N           the xid list announces N xids (whatever follows)
  xidLength N       the first xid's gtrid length
  dropAfterHead     the head (announcing data), then a close
  delayMs, close    as for any reply
Every request is in the transcript byte for byte ("received"), with its decoded fields ("xa-request").
"""
import struct

import datastream
from connection import hexkey
from handlers import WorkOrderServer, register

XA_OK, XA_RDONLY, XA_RBROLLBACK = 0, 3, 100
XAER_NOTA, XAER_PROTO, XAER_DUPID = -4, -6, -8
TMJOIN, TMRESUME, TMONEPHASE = 0x00200000, 0x08000000, 0x40000000

TEMPLATE_HEAD = struct.pack(">IIHH6s", 0x80000000, 0, 1, 1, bytes(6))
CLIENT_LEVEL = struct.pack(">H", 37) + bytes.fromhex("E5F5D9F1D4F0F1404040")
NAMES = {0x1F80: "open", 0x18A1: "commit", 0x18A3: "end", 0x18A4: "forget", 0x18A6: "prepare",
         0x18A7: "recover", 0x18A8: "rollback", 0x18A9: "start"}
START_OPTIONS = [(0x38A7, 10), (0x38A9, 10), (0x38AA, 7)]


class XaParseError(Exception):
    pass


def xa_state(simulator):
    if not hasattr(simulator, "xa_xids"):
        simulator.xa_xids = {}   # key -> {"state": ..., "rollbackOnly": bool, "xid": bytes}
    return simulator.xa_xids


def xid_key(xid):
    fmt, gl, bl = struct.unpack_from(">iii", xid)
    return (fmt, bytes(xid[12:12 + max(0, gl)]), bytes(xid[12 + max(0, gl):12 + max(0, gl) + max(0, bl)]))


def parameters(data, count):
    """[(cp, value)] of exactly `count` parameters filling the data; XaParseError otherwise."""
    out, at = [], 0
    while at < len(data):
        if len(data) - at < 6:
            raise XaParseError("%d bytes after the last parameter" % (len(data) - at))
        ll, code = struct.unpack_from(">IH", data, at)
        if ll < 6 or at + ll > len(data):
            raise XaParseError("parameter %04X with LL %d at %d of %d" % (code, ll, at, len(data)))
        out.append((code, bytes(data[at + 6:at + ll]), ll))
        at += ll
    if len(out) != count:
        raise XaParseError("%d parameters, the template says %d" % (len(out), count))
    return out


def expect(params, index, code, ll):
    if index >= len(params):
        raise XaParseError("parameter %04X missing" % code)
    got, value, got_ll = params[index]
    if got != code or got_ll != ll:
        raise XaParseError("parameter %d is %04X LL %d, expected %04X LL %d" % (index, got, got_ll, code, ll))
    return value


@register(0xE004)
class DatabaseServer(WorkOrderServer):

    def parse(self, frame):
        """The decoded request; XaParseError for anything a client must not send."""
        h, raw = frame.header, frame.raw
        server = 0xE004 if h.request_id == 0x1F80 else 0xE00A
        if h.server_id != server or h.header_id != 0 or h.instance != 0 or h.template_length != 20:
            raise XaParseError("header: server %04X, header id %d, instance %d, template %d"
                               % (h.server_id, h.header_id, h.instance, h.template_length))
        if len(raw) < 40 or raw[20:38] != TEMPLATE_HEAD:
            raise XaParseError("template %s" % raw[20:40].hex())
        count = struct.unpack_from(">H", raw, 38)[0]
        params = parameters(raw[40:], count)
        request = {"request": NAMES[h.request_id], "requestId": hexkey(h.request_id)}
        if h.request_id == 0x1F80:
            if expect(params, 0, 0x3803, 18) != CLIENT_LEVEL:
                raise XaParseError("client level %s" % params[0][1].hex())
            if len(params) == 2:
                name = expect(params, 1, 0x3826, 26)
                if name[:2] != b"\x00\x25":
                    raise XaParseError("database name CCSID %s" % name[:2].hex())
                request["database"] = name[2:].decode("cp037").rstrip(" ")
            elif len(params) != 1:
                raise XaParseError("open with %d parameters" % len(params))
            return request
        request["rmid"] = struct.unpack(">i", expect(params, 0, 0x38A0, 10))[0]
        request["flags"] = struct.unpack(">I", expect(params, 1, 0x38A5, 10))[0]
        if h.request_id == 0x18A7:
            if len(params) != 3:
                raise XaParseError("recover with %d parameters" % len(params))
            request["count"] = struct.unpack(">i", expect(params, 2, 0x38A6, 10))[0]
            return request
        xid = expect(params, 2, 0x38A2, 146)
        fmt, gl, bl = struct.unpack_from(">iii", xid)
        if not (0 <= gl <= 64 and 0 <= bl <= 64):
            raise XaParseError("xid lengths %d and %d" % (gl, bl))
        request["xid"] = xid.hex()
        request["xidBytes"] = xid
        options = params[3:]
        if options and h.request_id != 0x18A9:
            raise XaParseError("options on a %s request" % request["request"])
        allowed = list(START_OPTIONS)
        for code, value, ll in options:
            while allowed and allowed[0][0] != code:
                allowed.pop(0)
            if not allowed or allowed[0][1] != ll:
                raise XaParseError("start option %04X LL %d out of order or twice" % (code, ll))
            allowed.pop(0)
            if code == 0x38AA and value != b"\xE2":
                raise XaParseError("start byte %s" % value.hex())
            request["%04X" % code] = value.hex()
        if len(raw) != h.total:
            raise XaParseError("total %d for %d bytes" % (h.total, len(raw)))
        return request

    def scripted(self, request_id):
        entry = self.conn.spec["script"].get(hexkey(request_id), {})
        codes = entry.get("codes")
        if codes:
            return codes.pop(0), entry.get("class", 0)
        return None

    def model(self, request):
        """The code of a transaction request from the per-xid state."""
        xids = xa_state(self.conn.simulator)
        name, flags = request["request"], request["flags"]
        key = xid_key(request["xidBytes"])
        entry = xids.get(key)
        if name == "start":
            if entry is None:
                if flags & (TMJOIN | TMRESUME):
                    return XAER_NOTA
                rollback_only = bool(self.conn.spec["script"].get("18A9", {}).get("rollbackOnly"))
                xids[key] = {"state": "active", "rollbackOnly": rollback_only, "xid": request["xidBytes"]}
                return XA_OK
            if not flags & (TMJOIN | TMRESUME):
                return XAER_DUPID
            if entry["state"] not in ("active", "ended"):
                return XAER_PROTO
            entry["state"] = "active"
            return XA_OK
        if entry is None:
            return XAER_NOTA
        state = entry["state"]
        if name == "end":
            if state != "active":
                return XAER_PROTO
            entry["state"] = "ended"
            return XA_OK
        if name == "prepare":
            if state != "ended":
                return XAER_PROTO
            if entry["rollbackOnly"]:
                del xids[key]
                return XA_RBROLLBACK
            entry["state"] = "prepared"
            return XA_OK
        if name == "commit":
            one_phase = bool(flags & TMONEPHASE)
            if not (state == "prepared" or (one_phase and state == "ended")):
                return XAER_PROTO
            del xids[key]
            return XA_RBROLLBACK if entry["rollbackOnly"] else XA_OK
        if name == "rollback":
            if state == "active":
                return XAER_PROTO
            del xids[key]
            return XA_OK
        if name == "forget":
            return XAER_NOTA
        return XAER_PROTO

    def recover_data(self, request, knobs):
        entry = self.conn.spec["script"].get("18A7", {})
        if "xids" in entry:
            xids = [struct.pack(">iii", x.get("formatID", 1), len(bytes.fromhex(x.get("gtrid", ""))),
                                len(bytes.fromhex(x.get("bqual", ""))))
                    + (bytes.fromhex(x.get("gtrid", "")) + bytes.fromhex(x.get("bqual", ""))).ljust(128, b"\0")
                    for x in entry["xids"]]
        else:
            xids = [e["xid"] for e in xa_state(self.conn.simulator).values() if e["state"] == "prepared"]
        xids = xids[:max(0, request["count"])]
        if "xidLength" in knobs and xids:
            xids[0] = xids[0][:4] + struct.pack(">i", knobs["xidLength"]) + xids[0][8:]
        n = knobs.get("count", len(xids))
        value = struct.pack(">i", n) + bytes(4) + b"".join(xids)
        ll = len(value) + 6
        if knobs.get("ll") == "zero":
            ll = 0
        elif knobs.get("ll") == "beyond":
            ll += 1000
        return struct.pack(">IH", ll, 0x38A1) + value

    async def answer(self, frame, request):
        knobs = self.conn.faults(frame.request_id)
        scripted = self.scripted(frame.request_id)
        error_class = 0
        if scripted is not None:
            code, error_class = scripted
        elif request["request"] in ("open", "recover"):
            code = XA_OK
        else:
            code = self.model(request)
        data = b""
        if request["request"] == "recover" and code >= 0:
            data = self.recover_data(request, knobs)
        if knobs.get("extraData"):
            data += struct.pack(">IH", knobs["extraData"] + 6, 0x38FF) + bytes(knobs["extraData"])
        total = knobs.get("total", 40 + len(data))
        head = struct.pack(">IHHIIHH", total & 0xFFFFFFFF, 0, 0xE00A, 0, frame.header.correlation, 20,
                           frame.request_id | 0x8000)
        head += bytes(14) + struct.pack(">H", error_class & 0xFFFF) + bytes(2) + struct.pack(">h", code)
        self.conn.log("xa-reply", request=request["request"], code=code, errorClass=error_class,
                      dataLength=len(data))
        conn = self.conn
        if knobs.get("shortHead") is not None:
            return await self.cut(head[:knobs["shortHead"]], "short head")
        if knobs.get("dropAfterHead"):
            if total == 40:
                head = struct.pack(">I", 40 + max(len(data), 100)) + head[4:]
            return await self.cut(head, "drop after head")
        return await conn.write(head + data, {k: v for k, v in knobs.items() if k in ("delayMs", "close")},
                                what="xa reply")

    async def cut(self, data, what):
        await self.conn.write(data, what=what)
        await self.conn.close()
        return False

    async def xa_request(self, frame):
        try:
            request = self.parse(frame)
        except XaParseError as e:
            self.conn.fault("xa request %04X: %s" % (frame.request_id, e))
            await self.conn.close()
            return False
        self.conn.log("xa-request", **{k: v for k, v in request.items() if k != "xidBytes"})
        return await self.answer(frame, request)

    requests = dict.fromkeys(NAMES, xa_request)
