"""One accepted connection: reading frames, sending replies with the listener's fault knobs, and the
transcript record of how the connection ended."""
import asyncio
import socket
import struct

import datastream
from datastream import FrameError, cp, u32

# Knobs that every reply of a request can carry (faults["<request id>"]):
#   codes [p, s]          the return codes in the template (any pair on demand)
#   omit ["1106", ...]    code points left out
#   badLength {"1109": 9} a known code point written with another LL
#   unknownCodePoint      code point 0x1199 (LL 12) added
#   truncatedMessages     the last host message claims 10 bytes more than are sent
#   total N               the header's total length field
#   templateLength N      the header's template length field
#   padTemplate N         the template filled with zero bytes to N bytes
#   delayMs N             the reply waits N ms
#   segments N            the reply in pieces of N bytes (segmentDelayMs between them)
#   close                 the connection is closed instead of answering
#   closeMidReply         half the reply, then a close (FIN)
#   resetMidReply         half the reply, then a reset (RST)


def hexkey(code):
    return "%04X" % code


class Connection:
    def __init__(self, simulator, spec, reader, writer):
        self.simulator = simulator
        self.spec = spec
        self.state = simulator.state
        self.reader = reader
        self.writer = writer
        self.id = simulator.next_connection_id()
        self.strict = spec.get("mode", "strict") == "strict"
        self.client_seed = None
        self.server_seed = None
        self.seed_used = False
        self.password_level = self.state.host["passwordLevel"]
        self.last = None
        self.how = None
        self.closed_by_simulator = False
        self.end_datastream = False
        self.attr_exchanges = 0
        sock = writer.get_extra_info("socket")
        if sock is not None and sock.family in (socket.AF_INET, socket.AF_INET6):
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        peer = writer.get_extra_info("peername")
        self.peer = "%s:%d" % (peer[0], peer[1]) if peer else "?"

    def log(self, event, **fields):
        self.simulator.transcript.write(event, connection=self.id, listener=self.spec["name"], **fields)

    def fault(self, reason, **fields):
        self.log("fault", reason=reason, **fields)

    def check(self, check, result, **fields):
        self.log("check", check=check, result=result, **fields)

    def faults(self, request_id):
        return self.spec.get("faults", {}).get(hexkey(request_id), {})

    async def frame(self):
        """The next datastream; None when the connection ended or could not be parsed (then closed)."""
        try:
            frame = await datastream.read_frame(self.reader, self.simulator.config["maxFrame"])
        except FrameError as e:
            self.fault("frame", detail=e.message, hex=e.raw.hex())
            await self.close()
            return None
        except (ConnectionResetError, BrokenPipeError):
            self.how = "rst"
            return None
        if frame is None:
            self.how = "fin"
            return None
        self.last = {"requestId": "%04X" % frame.request_id, "total": frame.header.total}
        self.log("received", header=frame.header.as_dict(), hex=frame.raw.hex())
        return frame

    def parse_code_points(self, frame):
        """{CP: data} of the frame's code points; None after a fault (the connection is then closed)."""
        try:
            pairs = datastream.code_points(frame.data)
        except FrameError as e:
            self.fault("code points", detail=e.message)
            return None
        return {code: data for code, data in pairs}

    async def write(self, data, knobs=None, what="reply"):
        """Sends bytes under the knobs; False when the connection was closed instead."""
        knobs = knobs or {}
        if knobs.get("delayMs"):
            await asyncio.sleep(knobs["delayMs"] / 1000)
        if knobs.get("close"):
            self.log("close-instead-of-" + what)
            await self.close()
            return False
        try:
            if knobs.get("closeMidReply") or knobs.get("resetMidReply"):
                half = data[:max(1, len(data) // 2)]
                self.writer.write(half)
                await self.writer.drain()
                reset = bool(knobs.get("resetMidReply"))
                self.log("sent", what=what, hex=half.hex(), cut=len(data), then="reset" if reset else "close")
                await self.close(reset=reset)
                return False
            size = knobs.get("segments")
            if size:
                for at in range(0, len(data), size):
                    self.writer.write(data[at:at + size])
                    await self.writer.drain()
                    if knobs.get("segmentDelayMs", 0) and at + size < len(data):
                        await asyncio.sleep(knobs["segmentDelayMs"] / 1000)
            else:
                self.writer.write(data)
                await self.writer.drain()
        except (ConnectionResetError, BrokenPipeError):
            self.how = "rst"
            return False
        self.log("sent", what=what, hex=data.hex())
        return True

    async def reply(self, request_id, reply_id, template, points, server_id=None, header_id=0, correlation=0,
                    codes_at=0):
        """Builds a reply of a template and (CP, data) pairs under the request's knobs and sends it."""
        knobs = self.faults(request_id)
        template = bytearray(template)
        if "codes" in knobs:
            p, s = knobs["codes"]
            template[codes_at:codes_at + 4] = struct.pack(">HH", p, s)
            self.check("codes on demand", "set", primary=p, secondary=s)
        if knobs.get("padTemplate"):
            template += bytes(max(0, knobs["padTemplate"] - len(template)))
        omit = {int(c, 16) for c in knobs.get("omit", [])}
        bad = {int(c, 16): ll for c, ll in knobs.get("badLength", {}).items()}
        data = b""
        for code, value in points:
            if code in omit:
                continue
            data += cp(code, value, bad.get(code))
        if knobs.get("unknownCodePoint"):
            data += cp(0x1199, bytes(6))
        if knobs.get("truncatedMessages"):
            data = self.truncate_last_message(data)
        raw = datastream.build(reply_id, self.spec.get("serverId", 0) if server_id is None else server_id,
                               bytes(template), data, header_id=header_id, correlation=correlation,
                               total=knobs.get("total"), template_length=knobs.get("templateLength"))
        return await self.write(raw, knobs)

    @staticmethod
    def truncate_last_message(data):
        at, last = 0, None
        while at + 6 <= len(data):
            ll, code = struct.unpack_from(">IH", data, at)
            if code == 0x112B:
                last = at
            at += max(ll, 6)
        if last is None:
            return data
        ll = struct.unpack_from(">I", data, last)[0]
        return data[:last] + u32(ll + 10) + data[last + 4:last + ll]

    async def close(self, reset=False):
        if self.closed_by_simulator:
            return
        self.closed_by_simulator = True
        if self.how is None:
            self.how = "reset by simulator" if reset else "closed by simulator"
        sock = self.writer.get_extra_info("socket")
        if reset and sock is not None:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.writer.transport.abort()
            return
        self.writer.close()
        try:
            await self.writer.wait_closed()
        except (ConnectionResetError, BrokenPipeError):
            pass

    async def drain_to_end(self, limit_seconds=None):
        """Reads and records whatever comes until the client ends the connection."""
        while True:
            try:
                if limit_seconds is None:
                    chunk = await self.reader.read(65536)
                else:
                    chunk = await asyncio.wait_for(self.reader.read(65536), limit_seconds)
            except asyncio.TimeoutError:
                return
            except (ConnectionResetError, BrokenPipeError):
                self.how = "rst"
                return
            if not chunk:
                self.how = "fin"
                return
            self.log("received-bytes", hex=chunk.hex())

    async def finish(self):
        if not self.closed_by_simulator:
            await self.close()
        self.log("end", how=self.how or "stopped", peer=self.peer, lastDatastream=self.last,
                 endDatastream=self.end_datastream, clientShutdownFirst=self.how == "fin")
