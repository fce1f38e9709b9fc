"""The host datastream form: a 20-byte header, a template and code points, all big-endian.

Header: total length u32, header identifier u16, server identifier u16, instance u32, correlation
identifier u32, template length u16, request identifier u16. Code point: LL u32 (including its 6
bytes), CP u16, data.
"""
import struct

HEADER = struct.Struct(">IHHIIHH")
HEADER_SIZE = 20
MAX_FRAME = 1 << 20


class FrameError(Exception):
    """A frame that cannot be parsed; the connection that sent it is closed."""

    def __init__(self, message, raw=b""):
        super().__init__(message)
        self.message = message
        self.raw = bytes(raw)


class Header:
    __slots__ = ("total", "header_id", "server_id", "instance", "correlation", "template_length", "request_id")

    def __init__(self, total, header_id, server_id, instance, correlation, template_length, request_id):
        self.total = total
        self.header_id = header_id
        self.server_id = server_id
        self.instance = instance
        self.correlation = correlation
        self.template_length = template_length
        self.request_id = request_id

    @classmethod
    def parse(cls, data):
        return cls(*HEADER.unpack_from(data))

    def as_dict(self):
        return {"total": self.total, "headerId": "%04X" % self.header_id, "serverId": "%04X" % self.server_id,
                "instance": self.instance, "correlation": "%08X" % self.correlation,
                "templateLength": self.template_length, "requestId": "%04X" % self.request_id}


class Frame:
    """One received datastream: its header, template, code-point bytes and all its bytes."""

    def __init__(self, raw):
        self.raw = raw
        self.header = Header.parse(raw)
        t = self.header.template_length
        self.template = raw[HEADER_SIZE:HEADER_SIZE + t]
        self.data = raw[HEADER_SIZE + t:]

    @property
    def request_id(self):
        return self.header.request_id


async def read_frame(reader, max_frame=MAX_FRAME):
    """The next frame, None at a clean end between frames; FrameError for a frame that cannot be read."""
    head = await reader.read(HEADER_SIZE)
    if not head:
        return None
    while len(head) < HEADER_SIZE:
        more = await reader.read(HEADER_SIZE - len(head))
        if not more:
            raise FrameError("connection ended inside a header (%d bytes)" % len(head), head)
        head += more
    header = Header.parse(head)
    if header.total < HEADER_SIZE:
        raise FrameError("total length %d is below the header's 20 bytes" % header.total, head)
    if header.total > max_frame:
        raise FrameError("total length %d is above the limit %d" % (header.total, max_frame), head)
    if HEADER_SIZE + header.template_length > header.total:
        raise FrameError("template length %d does not fit the total %d" % (header.template_length, header.total),
                         head)
    rest = b""
    while len(rest) < header.total - HEADER_SIZE:
        more = await reader.read(header.total - HEADER_SIZE - len(rest))
        if not more:
            raise FrameError("connection ended inside a datastream (%d of %d bytes)"
                             % (HEADER_SIZE + len(rest), header.total), head + rest)
        rest += more
    return Frame(head + rest)


def code_points(data):
    """The (CP, data) pairs; FrameError for an LL below 6 or past the end."""
    out = []
    at = 0
    while at < len(data):
        if len(data) - at < 6:
            raise FrameError("%d bytes after the last code point" % (len(data) - at), data)
        ll, cp = struct.unpack_from(">IH", data, at)
        if ll < 6 or at + ll > len(data):
            raise FrameError("code point %04X with LL %d at offset %d of %d" % (cp, ll, at, len(data)), data)
        out.append((cp, bytes(data[at + 6:at + ll])))
        at += ll
    return out


def cp(code, data, ll=None):
    """One code point; `ll` writes another LL than the data's (a fault)."""
    return struct.pack(">IH", len(data) + 6 if ll is None else ll, code) + bytes(data)


def u16(v):
    return struct.pack(">H", v)


def u32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def build(request_id, server_id, template=b"", data=b"", header_id=0, correlation=0, total=None,
          template_length=None):
    """A whole datastream; `total` and `template_length` write other values than the true ones (faults)."""
    true_total = HEADER_SIZE + len(template) + len(data)
    head = HEADER.pack(true_total if total is None else total & 0xFFFFFFFF, header_id, server_id, 0,
                       correlation, len(template) if template_length is None else template_length, request_id)
    return head + bytes(template) + bytes(data)


def end_request(server_id, request_id, template_length=0):
    return build(request_id, server_id, bytes(template_length))
