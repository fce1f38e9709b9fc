"""The handler table: one server class per host server identifier, each with a table of the requests
it answers. A later server or request is added by registering a class or an entry, not by changing
the core:

    @register(0xE004)
    class DatabaseServer(WorkOrderServer):
        requests = dict(WorkOrderServer.requests, **{0x1800: DatabaseServer.xa_open})

Services that start with the seed exchange run it before their requests (start_server); the others
are held (accepted and read until the client ends).
"""
import asyncio
import traceback
import secrets
import struct

import auth
import datastream
import hostcrypto
import hosttls
from connection import Connection, hexkey
from datastream import u16, u32

SERVERS = {}


def register(server_id):
    def add(cls):
        SERVERS[server_id] = cls
        return cls
    return add


def serve_function(simulator, spec):
    context = spec.get("tlsContext")

    async def serve(reader, writer):
        conn = Connection(simulator, spec, reader, writer)
        conn.log("open", peer=conn.peer, service=spec.get("service"), kind=spec["kind"])
        try:
            if context is not None:
                if not await hosttls.handshake(conn, context):
                    return
                if spec["tls"].get("closeNoNotify"):
                    hosttls.close_without_notify(conn)
                    return
            await server_class(spec)(conn).run()
        except asyncio.CancelledError:
            conn.how = conn.how or "stopped"
            raise
        except Exception as e:  # a fault of the simulator itself: recorded, and the connection closed
            conn.fault("simulator error", detail="%s: %s" % (type(e).__name__, e))
            traceback.print_exc()
        finally:
            await conn.finish()
    return serve


def server_class(spec):
    kind = spec["kind"]
    if kind == "mapper":
        return MapperServer
    if kind == "hold":
        return HoldServer
    return SERVERS.get(spec["serverId"], WorkOrderServer)


def host_text(state, text):
    """A text in the host's CCSID, tagged: u32 CCSID, then the bytes."""
    ccsid = state.host["ccsid"]
    from hostconfig import codec_of
    return u32(ccsid) + text.encode(codec_of(ccsid, "host.ccsid"), "replace")


class MapperServer:
    """Port 449's exchange: the service name and its NUL in (at most 64 bytes), '+' and a u32 port out."""

    def __init__(self, conn):
        self.conn = conn

    async def run(self):
        conn = self.conn
        knobs = conn.spec
        data = b""
        while b"\x00" not in data and len(data) < 64:
            try:
                chunk = await conn.reader.read(64 - len(data))
            except ConnectionResetError:
                conn.how = "rst"
                return
            if not chunk:
                conn.how = "fin"
                break
            data += chunk
        name = data.split(b"\x00")[0].decode("latin-1")
        conn.log("mapper-request", hex=data.hex(), name=name, length=len(data))
        if b"\x00" not in data:
            conn.fault("mapper request without its NUL within 64 bytes")
            return
        if knobs.get("close"):
            conn.log("close-instead-of-mapper-reply")
            return
        if knobs.get("delayMs"):
            await asyncio.sleep(knobs["delayMs"] / 1000)
        port = knobs["ports"].get(name)
        if port is None:
            port = conn.simulator.port_of_service_name(name)
        reply = (b"+" + u32(port)) if port is not None else (b"-" + bytes(4))
        if knobs.get("firstByte") is not None:
            reply = bytes([knobs["firstByte"]]) + reply[1:]
        segments = {"segments": 1, "segmentDelayMs": knobs.get("segmentDelayMs", 20)} if knobs.get("segments") \
            else {}
        if await conn.write(reply, segments, what="mapper reply"):
            await conn.drain_to_end(limit_seconds=5)


class HoldServer:
    """Accepts, records what arrives, and holds the connection until the client ends it."""

    def __init__(self, conn):
        self.conn = conn

    async def run(self):
        await self.conn.drain_to_end()


class HostServer:
    """A host server: an optional start-server exchange, then frames answered by request identifier."""

    requests = {}

    def __init__(self, conn):
        self.conn = conn
        self.state = conn.state
        spec = conn.spec
        self.end = datastream.end_request(spec["serverId"], *spec["end"]) if spec.get("end") else None

    async def run(self):
        if self.conn.spec.get("startServer") and not await self.start_server():
            return
        while True:
            frame = await self.conn.frame()
            if frame is None:
                return
            if self.end is not None and frame.raw == self.end:
                self.conn.end_datastream = True
                self.conn.log("end-datastream", requestId=hexkey(frame.request_id))
                continue
            handler = self.requests.get(frame.request_id)
            if handler is None:
                keep = await self.other_request(frame)
            else:
                keep = await handler(self, frame)
            if not keep:
                return

    async def other_request(self, frame):
        self.conn.fault("request %04X is not served here" % frame.request_id)
        await self.conn.close()
        return False

    def check_header(self, frame, request_id, total=None, header_id=0, template_length=None):
        """Strict: the header fields a request of this kind must carry; each difference is a fault."""
        h = frame.header
        wrong = []
        if h.server_id != self.conn.spec["serverId"]:
            wrong.append("server identifier %04X" % h.server_id)
        if h.header_id != header_id:
            wrong.append("header identifier %04X" % h.header_id)
        if total is not None and h.total != total:
            wrong.append("total length %d" % h.total)
        if template_length is not None and h.template_length != template_length:
            wrong.append("template length %d" % h.template_length)
        if wrong and self.conn.strict:
            self.conn.fault("request %04X with %s" % (request_id, ", ".join(wrong)))
            return False
        return True

    async def opened(self, frame, request_id, total=None, header_id=0, template_length=None):
        """The request's code points once its header passed the checks; None (and the connection
        closed) otherwise."""
        points = None
        if self.accepts(frame, request_id, total, header_id, template_length):
            points = self.conn.parse_code_points(frame)
        if points is None:
            await self.conn.close()
        return points

    def accepts(self, frame, request_id, total, header_id, template_length):
        return self.check_header(frame, request_id, total, header_id, template_length)

    async def start_server(self):
        """The seed exchange (0x7001) and the start-server request (0x7002); True when it succeeded."""
        conn = self.conn
        frame = await conn.frame()
        if frame is None:
            return False
        if frame.request_id != 0x7001 or not self.check_header(frame, 0x7001, 28, 0x0200, 8):
            if frame.request_id != 0x7001:
                conn.fault("expected the seed exchange 7001, got %04X" % frame.request_id)
            await conn.close()
            return False
        conn.client_seed = bytes(frame.template[:8])
        conn.server_seed = secrets.token_bytes(8)
        conn.seed_used = False
        conn.log("seeds", clientSeed=conn.client_seed.hex(), serverSeed=conn.server_seed.hex())
        level = conn.password_level & 0xFF
        template = u16(0) + u16(0) + conn.server_seed
        if not await conn.reply(0x7001, 0xF001, template, [], header_id=0x0200 | level):
            return False
        frame = await conn.frame()
        if frame is None:
            return False
        if conn.password_level >= 4 and conn.strict:
            conn.fault("a request followed the seed exchange at password level 4",
                       requestId=hexkey(frame.request_id))
            await conn.close()
            return False
        if frame.request_id != 0x7002:
            conn.fault("expected the start-server request 7002, got %04X" % frame.request_id)
            await conn.close()
            return False
        points = await self.opened(frame, 0x7002, None, 0x0200, 2)
        if points is None:
            return False
        if conn.strict and frame.template[1:2] != b"\x01":
            conn.fault("start-server template byte 1 is not 1")
        result = auth.authenticate(conn, frame.template[0], points, "7002")
        cps = []
        options = conn.spec.get("startServerReply", {})
        if result.ok and result.name is not None and options.get("userID", True):
            cps.append((0x1104, u32(37) + hostcrypto.host_user_id(result.name)))
        if options.get("jobName", True):
            cps.append((0x111F, host_text(self.state, self.state.host["jobName"])))
        sent = await conn.reply(0x7002, 0xF002, struct.pack(">HH", *result.codes), cps, header_id=0x0200)
        return sent and result.ok and (0, 0) == self.sent_codes(0x7002, result.codes)

    def sent_codes(self, request_id, codes):
        knobs = self.conn.faults(request_id)
        return tuple(knobs["codes"]) if "codes" in knobs else tuple(codes)


class WorkOrderServer(HostServer):
    """Work orders after start-server: replies by request identifier from the listener's script, with
    the request's correlation identifier (bytes 12 to 15) copied, under the listener's knobs:

    knobs {"<n>" or "*": {...}} for the n-th work order (from 1) or every one:
      stall              never answered
      outOfOrder         answered after the next work order's reply
      frames N           the reply sent as N frames
      unknownCorrelation the reply carries another correlation identifier (the value, default ~id)
      early              also sends the reply of the next identifier before its request arrives
      and every reply knob of connection.py (segments, delayMs, closeMidReply, resetMidReply, ...)
    script {"<request id>": {"requestId": reply id, "template": hex, "data": hex}}
    """

    def __init__(self, conn):
        super().__init__(conn)
        self.count = 0
        self.pending = []
        self.answered_early = set()

    def reply_frames(self, frame, correlation, knobs):
        entry = self.conn.spec["script"].get(hexkey(frame.request_id), {})
        reply_id = entry.get("requestId", frame.request_id | 0x8000)
        if isinstance(reply_id, str):
            reply_id = int(reply_id, 0)
        template = bytes.fromhex(entry.get("template", "00000000"))
        data = bytes.fromhex(entry.get("data", ""))
        one = datastream.build(reply_id, self.conn.spec["serverId"], template, data, correlation=correlation)
        return one * int(knobs.get("frames", 1))

    async def other_request(self, frame):
        conn = self.conn
        self.count += 1
        knobs = conn.spec["knobs"].get(str(self.count)) or conn.spec["knobs"].get("*") or {}
        correlation = frame.header.correlation
        if correlation in self.answered_early:
            self.answered_early.discard(correlation)
            conn.log("answered-early", correlation="%08X" % correlation)
            return True
        if knobs.get("stall"):
            conn.log("stall", order=self.count, correlation="%08X" % correlation)
            return True
        if "unknownCorrelation" in knobs:
            value = knobs["unknownCorrelation"]
            correlation = (~correlation & 0xFFFFFFFF) if value is True else int(value)
        reply = self.reply_frames(frame, correlation, knobs)
        if knobs.get("outOfOrder"):
            self.pending.append((reply, knobs))
            conn.log("held-back", order=self.count, correlation="%08X" % frame.header.correlation)
            return True
        if not await conn.write(reply, knobs, what="work-order reply"):
            return False
        while self.pending:
            held, held_knobs = self.pending.pop()
            if not await conn.write(held, {k: v for k, v in held_knobs.items() if k != "outOfOrder"},
                                    what="held-back reply"):
                return False
        if knobs.get("early"):
            following = (frame.header.correlation + 1) & 0xFFFFFFFF
            self.answered_early.add(following)
            if not await conn.write(self.reply_frames(frame, following, {}), what="early reply"):
                return False
        return True


@register(0xE000)
class CentralServer(WorkOrderServer):
    """The central server: exchange of attributes 0x1301 (the host CCSID), the conversion-table request
    0x1201 (answered from the tables of central.tables); other requests as work orders."""

    async def exchange_attributes(self, frame):
        conn = self.conn
        self.check_header(frame, 0x1301, 38, 0, 18)
        central = self.state.config["central"]
        template = u16(0) + u16(central["rc"]) + u16(central["secondary"]) + u16(0) + u32(central["ccsid"])
        if "exchangeReplyLength" in central:
            # The reply as long as asked: the template cut or filled with zeros.
            size = central["exchangeReplyLength"] - datastream.HEADER_SIZE
            template = (template + bytes(max(0, size - len(template))))[:size]
        return await conn.reply(0x1301, 0x9301, template, [], codes_at=2)

    def table_parameter(self, source, target):
        """The host's table parameter of a pair (LL, code point, values; big-endian) from the generated
        tables: the double-byte parameter as written, else the table file (whose length words are
        little-endian, as a client stores them; a double-byte file's parameter follows its 1280-byte
        header). None when the pair has none."""
        directory = self.state.config["central"].get("tables")
        if directory is None:
            return None
        stem = "%04x%04x" % (source & 0xFFFF, target & 0xFFFF)
        try:
            with open("%s/host/%s.param" % (directory, stem), "rb") as f:
                return f.read()
        except FileNotFoundError:
            pass
        try:
            with open("%s/Shared/%s.tbl" % (directory, stem), "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return None
        if len(data) < 6 or struct.unpack_from("<I", data)[0] != len(data):
            return None
        if len(data) > 518:
            # The double-byte form: the host's parameter follows a 1280-byte header of the client's.
            parameter = data[1280:]
            if len(parameter) < 6 or struct.unpack_from("<I", parameter)[0] != len(parameter):
                return None
            return u32(len(parameter)) + parameter[4:]
        return u32(len(data)) + data[4:]

    async def table_request(self, frame):
        """Strict about the request: total N + 40, server and request identifiers, template length 14,
        one parameter of LL = total - 34 with code point 0x0004 listing the N bytes of code points."""
        conn = self.conn
        raw = frame.raw
        total = frame.header.total
        problems = []
        if frame.header.server_id != 0xE000:
            problems.append("server identifier %04X" % frame.header.server_id)
        if frame.header.template_length != 14:
            problems.append("template length %d" % frame.header.template_length)
        if total < 40 or total != len(raw):
            problems.append("total length %d of %d bytes" % (total, len(raw)))
        source = target = flag = count = ll = code = None
        if total >= 40 and len(raw) >= 40:
            _, source, target, flag, count, ll, code = struct.unpack_from(">HIIHHIH", raw, 20)
            if flag != 1:
                problems.append("flag %d" % flag)
            if count != 1:
                problems.append("parameter count %d" % count)
            if ll != total - 34:
                problems.append("parameter length %d for a total of %d" % (ll, total))
            if code != 0x0004:
                problems.append("code point %04X" % code)
        parameter = None if problems else self.table_parameter(source, target)
        if parameter is not None:
            entries = (len(parameter) - 6) // (1 if len(parameter) == 262 else 2)
            points = total - 40
            single = points == 256
            if single and raw[40:] != bytes(range(256)):
                problems.append("single-byte code points other than 0x00 to 0xFF")
            if points != (256 if single else 2 * entries):
                problems.append("%d bytes of code points for a table of %d entries" % (points, entries))
        conn.log("table-request", source=source, target=target, total=total, correlation=frame.header.correlation,
                 problems=problems)
        if problems:
            conn.fault("table request with " + ", ".join(problems))
            await conn.close()
            return False
        return await self.table_reply(frame, parameter)

    async def table_reply(self, frame, parameter):
        """The reply under central.table's knobs: template (u16 0, primary, secondary, u16 0), then the
        parameter unless there is none (or noTable)."""
        knobs = self.state.config["central"]["table"]
        primary, secondary = knobs.get("codes", (0, 0) if parameter is not None else (0, 0))
        template = struct.pack(">HhhH", 0, primary, secondary, 0)
        data = b"" if parameter is None or knobs.get("noTable") else bytearray(parameter)
        if data:
            ll_fault = knobs.get("ll")
            true_ll = len(data)
            if ll_fault == "short":
                data[0:4] = u32(true_ll - 2)
            elif ll_fault == "long":
                data[0:4] = u32(true_ll + 2)
                data += bytes(2)
            elif ll_fault == "beyond":
                data[0:4] = u32(true_ll + 1000)
        reply = datastream.build(knobs.get("replyId", 0x1201), knobs.get("serverId", 0xE000), template, bytes(data),
                                 correlation=frame.header.correlation, total=knobs.get("total"))
        write_knobs = {}
        if knobs.get("delayMs"):
            write_knobs["delayMs"] = knobs["delayMs"]
        if knobs.get("dropMidReply"):
            write_knobs["closeMidReply"] = True
        return await self.conn.write(reply, write_knobs, what="table reply")

    requests = {0x1301: exchange_attributes, 0x1201: table_request}


for _server_id in (0xE002, 0xE003, 0xE004, 0xE007, 0xE008):
    SERVERS[_server_id] = WorkOrderServer

import signon  # noqa: E402,F401  (registers the signon server)
import xa_server  # noqa: E402,F401  (registers the database server's XA requests)
