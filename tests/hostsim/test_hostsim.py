#!/usr/bin/env python3
"""Self-tests of the host simulator over raw sockets: the simulator runs as its own process, as the
C++ tests start it. The client side of each exchange is written here with struct; password
substitutes of the client come from tests/security/password_substitute_reference.py, a separate
computation (OpenSSL's DES through ctypes), so that the simulator's own DES and SHA-1 code is checked
against it."""
import json
import os
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(1, os.path.join(HERE, "..", "security"))

import hostcrypto  # noqa: E402
import password_substitute_reference as ref  # noqa: E402

HEADER = struct.Struct(">IHHIIHH")
ONE = (1).to_bytes(8, "big")
CLIENT_SEED = bytes.fromhex("0102030405060708")


# --- the client side ---

def cp(code, data):
    return struct.pack(">IH", len(data) + 6, code) + data


def request(request_id, server_id, template=b"", data=b"", header_id=0, correlation=0):
    return HEADER.pack(20 + len(template) + len(data), header_id, server_id, 0, correlation, len(template),
                       request_id) + template + data


def read_exact(sock, n):
    out = b""
    while len(out) < n:
        chunk = sock.recv(n - len(out))
        if not chunk:
            raise EOFError("closed after %d of %d bytes" % (len(out), n))
        out += chunk
    return out


def read_reply(sock):
    """(header tuple, template, {CP: data}, raw); the code points parsed only when well formed."""
    head = read_exact(sock, 20)
    h = HEADER.unpack(head)
    template = read_exact(sock, h[5])
    data = read_exact(sock, h[0] - 20 - h[5])
    points, at = {}, 0
    while at + 6 <= len(data):
        ll, code = struct.unpack_from(">IH", data, at)
        if ll < 6 or at + ll > len(data):
            break
        points.setdefault(code, data[at + 6:at + ll])
        at += ll
    return h, template, points, head + template + data


def codes(template, at=0):
    return struct.unpack_from(">HH", template, at)


def attr_request(level=2, seed=CLIENT_SEED):
    return request(0x7003, 0xE009, b"", cp(0x1101, struct.pack(">I", 1)) + cp(0x1102, struct.pack(">H", level))
                   + cp(0x1103, seed))


def ebcdic_user(user):
    return ref.ebcdic(user.upper().encode("cp1252"), fill=False).split(b"\x00")[0]


def des_points(user, password, client_seed, server_seed):
    sub, verify = ref.des_signon(user.upper().encode(), password.upper().encode(), ONE, client_seed, server_seed)
    return cp(0x1104, ebcdic_user(user)) + cp(0x1105, sub), verify


def sha_points(user, password, client_seed, server_seed):
    u = ref.sha_user(user.upper().encode())
    t = ref.sha(u, ref.sha_password(password.encode("cp1252")))
    return (cp(0x1104, ebcdic_user(user)) + cp(0x1105, ref.sha(t, server_seed, client_seed, u, ONE)),
            ref.sha(t, server_seed, client_seed))


def auth_points(level, user, password, client_seed, server_seed):
    scheme = 1 if level <= 1 else 3
    points, verify = (des_points if scheme == 1 else sha_points)(user, password, client_seed, server_seed)
    return scheme, points, verify


class Simulator:
    """The simulator as a process with a configuration in a temporary directory."""

    def __init__(self, config, args=()):
        self.directory = tempfile.mkdtemp(prefix="hostsim-test-")
        self.config_path = os.path.join(self.directory, "config.json")
        with open(self.config_path, "w") as f:
            json.dump(config, f)
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "hostsim.py"), "--config",
                                         self.config_path, *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("no ready line: " + self.process.stderr.read())
        self.ready = json.loads(line)
        self.ports = {entry["name"]: entry["port"] for entry in self.ready["listeners"]}

    def connect(self, name):
        sock = socket.create_connection(("127.0.0.1", self.ports[name]), timeout=5)
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return sock

    def transcript(self, event=None, wait_for=None):
        """The events so far (of one kind); waits up to 2 s for one that `wait_for` accepts."""
        deadline = time.monotonic() + 2
        while True:
            with open(os.path.join(self.directory, "transcript.jsonl")) as f:
                events = [json.loads(line) for line in f]
            if event is not None:
                events = [e for e in events if e["event"] == event]
            if wait_for is None or any(wait_for(e) for e in events) or time.monotonic() > deadline:
                return events
            time.sleep(0.02)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait(5)
        self.process.stdout.close()
        self.process.stderr.close()
        for leaf in os.listdir(self.directory):
            os.unlink(os.path.join(self.directory, leaf))
        os.rmdir(self.directory)


def start_server_exchange(sock, server_id, user, password, level=None, scheme=None, tamper=False):
    """Seed exchange and start server; (seed reply header, template, start reply codes, points)."""
    sock.sendall(request(0x7001, server_id, CLIENT_SEED, header_id=0x0200))
    h, template, _, raw = read_reply(sock)
    level = raw[5] if level is None else level
    server_seed = raw[24:32]
    s, points, _ = auth_points(level, user, password, CLIENT_SEED, server_seed)
    if tamper:
        points = points[:-1] + bytes([points[-1] ^ 1])
    sock.sendall(request(0x7002, server_id, bytes([scheme or s, 1]), points, header_id=0x0200))
    _, start_template, start_points, _ = read_reply(sock)
    return raw, codes(start_template), start_points


# --- the tests ---

class HostComputations(unittest.TestCase):
    def test_des_matches_the_published_vector(self):
        self.assertEqual(hostcrypto.des(bytes.fromhex("0123456789ABCDEF"), b"Now is t").hex().upper(),
                         "3FA40E8A984D4815")

    def test_both_forms_match_the_reference_cases(self):
        out = subprocess.run([sys.executable, os.path.join(HERE, "..", "security",
                                                           "password_substitute_reference.py")],
                             check=True, capture_output=True, text=True).stdout
        des = hostcrypto.DesForm(0x55)

        def b(x):
            return b"" if x == "-" else bytes.fromhex(x)

        def e10(raw):
            return hostcrypto.ebcdic10(bytes(hostcrypto.TO_EBCDIC[c] for c in raw[:10]))

        counts = {}
        for line in out.splitlines():
            kind, *f = line.split()
            counts[kind] = counts.get(kind, 0) + 1
            with self.subTest(line=line):
                if kind == "des-sub":
                    user, pw, s, c, v, sub, verify = map(b, f)
                    self.assertEqual(des.substitute(e10(user), e10(pw), s, c, v), (sub, verify))
                elif kind == "des-prot":
                    user, old, new, s, c, v, sub, prot_old, prot_new, verify = map(b, f)
                    u10, o10, n10 = e10(user), e10(old), e10(new)
                    self.assertEqual(des.change(u10, o10, n10, s, c, v), (sub, prot_old, prot_new, verify))
                    opened_new, after, _ = des.unprotect(prot_new, u10, des.token(u10, o10), s, c, v)
                    self.assertEqual(opened_new, n10)
                    opened_old, _, last = des.unprotect(prot_old, u10, des.token(u10, n10), after, c, v)
                    self.assertEqual((opened_old, last), (o10, verify))
                elif kind in ("sha-token", "sha-sub", "sha-gensub"):
                    user = b(f[0])
                    u20 = hostcrypto.sha_user(bytes(hostcrypto.TO_EBCDIC[c] for c in user[:10]))
                    if kind == "sha-gensub":
                        token, s, c, v, sub = map(b, f[1:])
                        self.assertEqual(hostcrypto.sha_substitute(token, v, c, u20, s), sub)
                        continue
                    token = hostcrypto.sha_token(u20, hostcrypto.sha_password(b(f[1]).decode("cp1252"))[:256])
                    if kind == "sha-token":
                        self.assertEqual(token, b(f[2]))
                    else:
                        s, c, v, sub, verify = map(b, f[2:])
                        self.assertEqual(hostcrypto.sha_substitute(token, v, c, u20, s), sub)
                        self.assertEqual(hostcrypto.sha_verify(token, v, c), verify)
                elif kind in ("sha-prot", "sha-genprot"):
                    if f[8 if kind == "sha-genprot" else 6] == "8257":  # new password too long
                        continue
                    user, old, new = map(b, f[:3])
                    u20 = hostcrypto.sha_user(bytes(hostcrypto.TO_EBCDIC[c] for c in user[:10]))
                    o = hostcrypto.sha_password(old.decode("cp1252"))[:256]
                    n = hostcrypto.sha_password(new.decode("cp1252"))
                    if kind == "sha-prot":
                        s, c, v = map(b, f[3:6])
                        to, tn = hostcrypto.sha_token(u20, o), hostcrypto.sha_token(u20, n)
                        sub, prot_old, prot_new, verify = b(f[7]), b(f[8]), b(f[10]), b(f[12])
                        self.assertEqual(hostcrypto.sha_verify(tn, v, c), verify)
                    else:
                        to, tn, s, c, v = map(b, f[3:8])
                        sub, prot_old, prot_new = b(f[9]), b(f[10]), b(f[12])
                    self.assertEqual(hostcrypto.sha_substitute(to, v, c, u20, s), sub)
                    sealed_new, after = hostcrypto.sha_protect(n, to, v, c, u20, s)
                    self.assertEqual(sealed_new, prot_new)
                    self.assertEqual(hostcrypto.sha_protect(o, tn, v, c, u20, after)[0], prot_old)
                    # The host's way: open the new password, then the old one under the new token.
                    opened, after = hostcrypto.sha_protect(prot_new, to, v, c, u20, s)
                    self.assertEqual(opened[:len(n)], n)
        for kind in ("des-sub", "des-prot", "sha-token", "sha-sub", "sha-gensub", "sha-prot", "sha-genprot"):
            self.assertGreater(counts.get(kind, 0), 0, kind)

    def test_national_characters_follow_the_user_id_table(self):
        self.assertEqual(hostcrypto.host_user_id("j\xa3e"), hostcrypto.host_user_id("J#E"))
        self.assertEqual(hostcrypto.host_user_id("1abc"), bytes.fromhex("d8f1c1c2c3"))  # Q1ABC
        self.assertEqual(hostcrypto.upper_1252("stra\xdfe\xff"), "STRA\xdfE\u0178")


USERS = [{"user": "DESUSER", "password": "secret1"}, {"user": "Shauser", "password": "Mixed Case 1"},
         {"user": "OLDPW", "password": "pw", "expired": True}]


class Mapper(unittest.TestCase):
    CASES = [  # knobs, expected reply bytes (None: closed without an answer), least time in seconds
        ({}, b"+", 0),
        ({"segments": True, "segmentDelayMs": 30}, b"+", 0.1),
        ({"delayMs": 300}, b"+", 0.3),
        ({"close": True}, None, 0),
        ({"ports": {"vq-signon": 0}}, b"+\x00\x00\x00\x00", 0),
        ({"ports": {"vq-signon": 70000}}, b"+\x00\x01\x11\x70", 0),
        ({"firstByte": 0x2D}, b"-", 0),
    ]

    def ask(self, sim, name):
        sock = socket.create_connection(("127.0.0.1", sim.ready["listeners"][-1]["port"]), timeout=5)
        started = time.monotonic()
        sock.sendall(name)
        reply, pieces = b"", 0
        while True:
            chunk = sock.recv(5)
            if not chunk:
                break
            reply += chunk
            pieces += 1
            if len(reply) >= 5:
                break
        sock.close()
        return reply, pieces, time.monotonic() - started

    def test_known_and_unknown_services_and_the_request_as_received(self):
        sim = Simulator({"services": [{"service": 8}]})
        try:
            reply, _, _ = self.ask(sim, b"vq-signon\x00")
            self.assertEqual(reply, b"+" + struct.pack(">I", sim.ports["service-8"]))
            reply, _, _ = self.ask(sim, b"vq-nothing\x00")
            self.assertEqual(reply[:1], b"-")
            requests = sim.transcript("mapper-request", wait_for=lambda e: e["name"] == "vq-nothing")
            self.assertEqual(requests[0]["hex"], b"vq-signon\x00".hex())
            self.assertEqual(requests[0]["length"], 10)
            reply, _, _ = self.ask(sim, b"x" * 70)  # no NUL within 64 bytes
            self.assertEqual(reply, b"")
            self.assertTrue(sim.transcript("fault", wait_for=lambda e: "NUL" in e["reason"]))
        finally:
            sim.stop()

    def test_each_knob(self):
        for knobs, expected, least in self.CASES:
            with self.subTest(knobs=knobs):
                sim = Simulator({"services": [{"service": 8}], "mapper": knobs})
                try:
                    reply, pieces, took = self.ask(sim, b"vq-signon\x00")
                    if expected is None:
                        self.assertEqual(reply, b"")
                    elif len(expected) == 1:
                        self.assertEqual(reply, expected + struct.pack(">I", sim.ports["service-8"]))
                    else:
                        self.assertEqual(reply, expected)
                    self.assertGreaterEqual(took, least)
                    if knobs.get("segments"):
                        self.assertEqual(pieces, 5)
                finally:
                    sim.stop()


class StartServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator({
            "host": {"passwordLevel": 2}, "users": USERS,
            "services": [{"service": 4}, {"service": 2, "name": "trusting", "mode": "trust"},
                         {"service": 7, "name": "fail-first", "failFirst": {"count": 1, "codes": [3, 5]}},
                         {"service": 4, "name": "knobs", "knobs": {
                             "1": {"stall": True}, "2": {"outOfOrder": True}, "4": {"frames": 3},
                             "5": {"unknownCorrelation": 7}, "6": {"early": True}, "8": {"segments": 3}},
                          "script": {"0x2222": {"requestId": "0xA222", "template": "01020304", "data": "aabb"}}},
                         {"service": 4, "name": "cut", "knobs": {"1": {"closeMidReply": True}}},
                         {"service": 4, "name": "reset", "knobs": {"1": {"resetMidReply": True}}},
                         {"service": 1}]})

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def test_seed_reply_layout_and_fresh_server_seeds(self):
        seeds = []
        for _ in range(2):
            sock = self.sim.connect("service-4")
            sock.sendall(request(0x7001, 0xE004, CLIENT_SEED, header_id=0x0200))
            _, _, _, raw = read_reply(sock)
            total, _, server_id, _, _, template_length, reply_id, primary, secondary = struct.unpack(
                ">IHHIIHH" + "HH", raw[:24])
            self.assertEqual((total, server_id, template_length, primary, secondary), (32, 0xE004, 12, 0, 0))
            self.assertEqual(raw[5], 2)
            seeds.append(raw[24:32])
            sock.close()
        self.assertNotEqual(seeds[0], seeds[1])
        recorded = self.sim.transcript("seeds")
        self.assertEqual(recorded[-1]["clientSeed"], CLIENT_SEED.hex())
        self.assertEqual(recorded[-1]["serverSeed"], seeds[1].hex())

    def test_strict_accepts_the_right_substitute_and_refuses_one_wrong_byte(self):
        for tamper, expected in ((False, (0, 0)), (True, (3, 11))):
            with self.subTest(tamper=tamper):
                sock = self.sim.connect("service-4")
                _, got, points = start_server_exchange(sock, 0xE004, "shauser", "Mixed Case 1", tamper=tamper)
                self.assertEqual(got, expected)
                if not tamper:
                    self.assertEqual(points[0x1104][4:], ebcdic_user("SHAUSER"))
                sock.close()

    def test_scheme_must_fit_the_level_and_trust_mode_accepts_anything(self):
        sock = self.sim.connect("service-4")
        _, got, _ = start_server_exchange(sock, 0xE004, "desuser", "secret1", level=0, scheme=1)
        self.assertEqual(got, (3, 11))
        sock.close()
        sock = self.sim.connect("trusting")
        _, got, _ = start_server_exchange(sock, 0xE002, "nobody", "x", tamper=True)
        self.assertEqual(got, (0, 0))
        sock.close()

    def test_the_first_requests_fail_with_the_chosen_codes(self):
        results = []
        for _ in range(2):
            sock = self.sim.connect("fail-first")
            results.append(start_server_exchange(sock, 0xE008, "desuser", "secret1")[1])
            sock.close()
        self.assertEqual(results, [(3, 5), (0, 0)])

    def started(self, name, server_id=0xE004):
        sock = self.sim.connect(name)
        self.assertEqual(start_server_exchange(sock, server_id, "desuser", "secret1")[1], (0, 0))
        return sock

    def test_work_orders_copy_the_correlation_identifier(self):
        sock = self.started("service-4")
        sock.sendall(request(0x1111, 0xE004, b"\x00" * 4, correlation=0x01020304))
        h, template, _, raw = read_reply(sock)
        self.assertEqual(raw[12:16], bytes.fromhex("01020304"))
        self.assertEqual(h[6], 0x9111)
        # The database server's end datastream is recorded as such.
        sock.sendall(request(0x1FFF, 0xE004, bytes(20)))
        sock.shutdown(socket.SHUT_WR)
        self.assertEqual(sock.recv(10), b"")
        sock.close()
        ends = self.sim.transcript("end", wait_for=lambda e: e["endDatastream"])
        self.assertTrue(any(e["endDatastream"] and e["how"] == "fin" and e["clientShutdownFirst"]
                            and e["lastDatastream"]["requestId"] == "1FFF" for e in ends), ends)

    def test_work_order_knobs(self):
        sock = self.started("knobs")
        sock.settimeout(0.3)
        sock.sendall(request(0x1111, 0xE004, correlation=1))  # 1: stall
        with self.assertRaises(socket.timeout):
            read_reply(sock)
        sock.settimeout(5)
        sock.sendall(request(0x1111, 0xE004, correlation=2))  # 2: held back
        sock.sendall(request(0x2222, 0xE004, correlation=3))  # 3: scripted, then 2
        first, second = read_reply(sock), read_reply(sock)
        self.assertEqual((first[3][12:16], second[3][12:16]), (struct.pack(">I", 3), struct.pack(">I", 2)))
        self.assertEqual((first[0][6], first[1], first[3][-2:]), (0xA222, bytes.fromhex("01020304"), b"\xaa\xbb"))
        sock.sendall(request(0x1111, 0xE004, correlation=4))  # 4: three frames
        self.assertEqual([read_reply(sock)[3][12:16] for _ in range(3)], [struct.pack(">I", 4)] * 3)
        sock.sendall(request(0x1111, 0xE004, correlation=5))  # 5: another identifier
        self.assertEqual(read_reply(sock)[3][12:16], struct.pack(">I", 7))
        sock.sendall(request(0x1111, 0xE004, correlation=6))  # 6: and the reply of 7 before its request
        self.assertEqual([read_reply(sock)[3][12:16] for _ in range(2)], [struct.pack(">I", 6), struct.pack(">I", 7)])
        sock.sendall(request(0x1111, 0xE004, correlation=7))  # answered already: nothing comes
        sock.sendall(request(0x1111, 0xE004, correlation=8))  # 8: in 3-byte segments
        self.assertEqual(read_reply(sock)[3][12:16], struct.pack(">I", 8))
        sock.close()

    def test_a_reply_cut_by_a_close_or_a_reset(self):
        for name, error in (("cut", EOFError), ("reset", (ConnectionResetError, EOFError))):
            with self.subTest(name=name):
                sock = self.started(name)
                sock.sendall(request(0x1111, 0xE004, bytes(30)))
                with self.assertRaises(error):
                    read_reply(sock)
                sock.close()

    def test_a_short_total_is_a_fault_and_an_abortive_close_is_recorded(self):
        sock = self.started("service-4")
        sock.sendall(struct.pack(">I", 12) + bytes(16))
        self.assertEqual(sock.recv(10), b"")
        sock.close()
        self.assertTrue(self.sim.transcript("fault", wait_for=lambda e: "below the header" in e.get("detail", "")))
        sock = self.started("service-4")
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
        self.assertTrue(self.sim.transcript("end", wait_for=lambda e: e["how"] == "rst"))

    def test_the_central_server_answers_its_ccsid(self):
        sock = self.started("service-1", 0xE000)
        sock.sendall(request(0x1301, 0xE000, struct.pack(">III", 0, 13488, 1) + bytes(6)))
        _, template, _, raw = read_reply(sock)
        self.assertEqual(codes(template, 2), (0, 0))
        self.assertEqual(struct.unpack(">I", raw[28:32])[0], 37)
        sock.close()


def table_request(source, target, points, correlation=0x04030201, ll=None):
    """A conversion-table request: template (u16 0, CCSIDs, flag 1, one parameter), the code points."""
    ll = len(points) + 6 if ll is None else ll
    return request(0x1201, 0xE000, struct.pack(">HIIHH", 0, source, target, 1, 1),
                   struct.pack(">IH", ll, 0x0004) + points, correlation=correlation)


class ConversionTables(unittest.TestCase):
    """The 0x1201 request checked strictly and answered from a directory of generated tables."""

    @classmethod
    def setUpClass(cls):
        cls.tables = tempfile.mkdtemp(prefix="hostsim-tables-")
        os.makedirs(os.path.join(cls.tables, "Shared"))
        cls.values = bytes((b * 7) & 0xFF for b in range(256))
        with open(os.path.join(cls.tables, "Shared", "002504e4.tbl"), "wb") as f:
            f.write(struct.pack("<I", 262) + struct.pack(">H", 0x0004) + cls.values)
        central = {"tables": cls.tables, "exchangeReplyLength": 90}
        cls.sim = Simulator({"host": {"passwordLevel": 2}, "users": USERS, "services": [{"service": 1}],
                             "central": central})
        refusing = dict(central, table={"noTable": True, "codes": [5, -5]})
        cls.refusing = Simulator({"host": {"passwordLevel": 2}, "users": USERS, "services": [{"service": 1}],
                                  "central": refusing})

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()
        cls.refusing.stop()
        for name in os.listdir(os.path.join(cls.tables, "Shared")):
            os.unlink(os.path.join(cls.tables, "Shared", name))
        os.rmdir(os.path.join(cls.tables, "Shared"))
        os.rmdir(cls.tables)

    def started(self, sim):
        sock = sim.connect("service-1")
        self.assertEqual(start_server_exchange(sock, 0xE000, "desuser", "secret1")[1], (0, 0))
        return sock

    def test_the_table_of_the_pair_with_its_length_in_host_order(self):
        sock = self.started(self.sim)
        sock.sendall(request(0x1301, 0xE000, struct.pack(">III", 0, 850, 3) + bytes(6)))
        _, _, _, raw = read_reply(sock)
        self.assertEqual(len(raw), 90)
        sock.sendall(table_request(37, 1252, bytes(range(256))))
        h, template, _, raw = read_reply(sock)
        self.assertEqual((h[2], h[6], h[5]), (0xE000, 0x1201, 8))
        self.assertEqual(raw[12:16], bytes.fromhex("04030201"))
        self.assertEqual(struct.unpack_from(">hh", template, 2), (0, 0))
        self.assertEqual(raw[28:], struct.pack(">IH", 262, 0x0004) + self.values)
        sock.close()
        requests = self.sim.transcript("table-request", wait_for=lambda e: e["problems"] == [])
        self.assertEqual([(e["source"], e["target"]) for e in requests if not e["problems"]], [(37, 1252)])

    def test_a_request_that_is_not_exactly_right_is_a_fault(self):
        for bad in (table_request(37, 1252, bytes(range(256)), ll=261),
                    table_request(37, 1252, bytes(range(255)) + b"\x00"),
                    table_request(37, 1252, bytes(range(128)))):
            with self.subTest(bad=bad[30:40].hex()):
                sock = self.started(self.sim)
                sock.sendall(bad)
                self.assertEqual(sock.recv(10), b"")
                sock.close()
        self.assertTrue(self.sim.transcript("fault", wait_for=lambda e: "parameter length 261" in e["reason"]))

    def test_no_table_and_codes_on_demand(self):
        sock = self.started(self.refusing)
        sock.sendall(table_request(37, 1252, bytes(range(256))))
        h, template, _, raw = read_reply(sock)
        self.assertEqual(h[0], 28)
        self.assertEqual(struct.unpack_from(">hh", template, 2), (5, -5))
        sock.close()


class Signon(unittest.TestCase):
    FAULTS = {  # listener name: faults of the 0x7004 reply
        "no-verify": {"verifyToken": "missing"}, "wrong-verify": {"verifyToken": "wrong"},
        "other-verify": {"verifyToken": "other-form"}, "bad-ll": {"badLength": {"1109": 9}},
        "unknown-cp": {"unknownCodePoint": True}, "total-23": {"total": 23}, "template-24": {"padTemplate": 24},
        "total-short": {"total": 22}, "huge": {"total": 0x7FFFFFF0}, "no-ccsid": {"omit": ["1114"]},
        "cut-messages": {"truncatedMessages": True}, "late": {"delayMs": 300}, "half": {"closeMidReply": True},
        "pair": {"codes": [6, 13]},
    }

    @classmethod
    def setUpClass(cls):
        users = [dict(u) for u in USERS]
        users[0]["messages"] = [{"ccsidA": 273, "ccsidB": 1140, "severity": 30, "fields": [
            "CPF0000", "Kennwort", "QCPFMSG", "QSYS", "\u00fcber", "\u20ac5", "extra"]}]
        services = [{"service": 8}] + [{"service": 8, "name": n, "faults": {"7004": f}} for n, f in cls.FAULTS.items()]
        services += [{"service": 8, "name": "downlevel-1", "faults": {"7003": {"downlevel": 1}}},
                     {"service": 8, "name": "downlevel-2", "faults": {"7003": {"downlevel": 2}}}]
        cls.sim = Simulator({"host": {"passwordLevel": 2, "signonLimit": 3}, "users": users,
                             "services": services})

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    def attributes(self, sock, level=2):
        sock.sendall(attr_request(level))
        h, template, points, raw = read_reply(sock)
        return codes(template), points

    def signon(self, name, user, password, tamper=False):
        sock = self.sim.connect(name)
        got, points = self.attributes(sock)
        self.assertEqual(got, (0, 0))
        level = points[0x1119][0]
        scheme, data, verify = auth_points(level, user, password, CLIENT_SEED, points[0x1103])
        if tamper:
            data = data[:-1] + bytes([data[-1] ^ 1])
        sock.sendall(request(0x7004, 0xE009, bytes([scheme]), data + cp(0x110F, b"\x03") +
                             cp(0x1113, struct.pack(">I", 13488)) + cp(0x1128, b"\x01")))
        return sock, verify

    def test_exchange_of_attributes_answers_the_host_values(self):
        sock = self.sim.connect("service-8")
        got, points = self.attributes(sock)
        self.assertEqual(got, (0, 0))
        self.assertEqual(struct.unpack(">I", points[0x1101])[0], 0x00050300)
        self.assertEqual(struct.unpack(">H", points[0x1102])[0], 5)
        self.assertEqual((len(points[0x1103]), points[0x1119]), (8, b"\x02"))
        sock.close()

    def test_a_right_signon_carries_the_verify_token_and_the_values(self):
        sock, verify = self.signon("service-8", "desuser", "secret1")
        _, template, points, _ = read_reply(sock)
        self.assertEqual(codes(template), (0, 0))
        self.assertEqual(points[0x111A], verify)
        self.assertEqual(points[0x1106], bytes([0x07, 0xE8, 5, 2, 9, 30, 0, 0]))
        self.assertEqual(struct.unpack(">I", points[0x1114])[0], 37)
        message = points[0x112B]
        a, b, severity = struct.unpack(">IIH", message[:10])
        fields, at = [], 10
        for _ in range(7):
            n = struct.unpack(">I", message[at:at + 4])[0]
            fields.append(message[at + 4:at + 4 + n])
            at += 4 + n
        self.assertEqual((a, b, severity), (273, 1140, 30))
        self.assertEqual(fields[4], "\u00fcber".encode("cp273"))
        self.assertEqual(fields[5], "\u20ac5".encode("cp1140"))
        self.assertEqual(fields[1], b"Kennwort".decode().encode("cp037"))
        sock.sendall(request(0x7006, 0xE009))
        sock.close()
        self.assertTrue(self.sim.transcript("end-datastream", wait_for=lambda e: True))

    def test_wrong_substitutes_count_up_to_the_limit(self):
        results = []
        for attempt in range(3):
            sock, _ = self.signon("service-8", "shauser", "Mixed Case 1", tamper=True)
            results.append(codes(read_reply(sock)[1]))
            sock.close()
        sock, _ = self.signon("service-8", "shauser", "Mixed Case 1")
        results.append(codes(read_reply(sock)[1]))
        sock.close()
        self.assertEqual(results, [(3, 11), (3, 11), (2, 2), (2, 2)])

    def test_unknown_user_and_expired_password(self):
        for user, password, expected in (("nobody", "x", (2, 1)), ("oldpw", "pw", (3, 13))):
            with self.subTest(user=user):
                sock, _ = self.signon("service-8", user, password)
                self.assertEqual(codes(read_reply(sock)[1]), expected)
                sock.close()

    def test_one_seed_serves_one_authentication(self):
        sock, _ = self.signon("service-8", "desuser", "secret1")
        read_reply(sock)
        sock.sendall(request(0x7004, 0xE009, b"\x03", des_points("desuser", "secret1", CLIENT_SEED, bytes(8))[0]))
        self.assertEqual(codes(read_reply(sock)[1]), (3, 11))
        sock.close()
        self.assertTrue(self.sim.transcript("fault", wait_for=lambda e: "already served" in e["reason"]))

    def test_downlevel_answers(self):
        for name, expected in (("downlevel-1", [(1, 10), (0, 0)]), ("downlevel-2", [(1, 10), (1, 10)])):
            with self.subTest(name=name):
                sock = self.sim.connect(name)
                self.assertEqual([self.attributes(sock, 2)[0], self.attributes(sock, 0)[0]], expected)
                sock.close()

    def test_fault_knobs_of_the_signon_reply(self):
        for name in self.FAULTS:
            with self.subTest(name=name):
                sock, verify = self.signon(name, "desuser", "secret1")
                started = time.monotonic()
                head = read_exact(sock, 20)
                h = HEADER.unpack(head)
                if name in ("total-23", "total-short", "huge"):
                    self.assertEqual(h[0], {"total-23": 23, "total-short": 22, "huge": 0x7FFFFFF0}[name])
                    sock.close()
                    continue
                if name == "half":
                    with self.assertRaises(EOFError):
                        read_exact(sock, h[0] - 20)
                    sock.close()
                    continue
                body = read_exact(sock, h[0] - 20)
                template, data = body[:h[5]], body[h[5]:]
                raw_points = []
                at = 0
                while at + 6 <= len(data):
                    ll, code = struct.unpack_from(">IH", data, at)
                    raw_points.append((code, ll))
                    at += max(ll, 6)
                cps = dict(raw_points)
                if name == "no-verify":
                    self.assertNotIn(0x111A, cps)
                elif name == "wrong-verify":
                    self.assertNotEqual(data[data.index(struct.pack(">IH", 26, 0x111A)) + 6:][:20], verify)
                elif name == "other-verify":
                    self.assertEqual((cps.get(0x110B), cps.get(0x111A)), (14, None))
                elif name == "bad-ll":
                    self.assertEqual(cps[0x1109], 9)
                elif name == "unknown-cp":
                    self.assertEqual(cps[0x1199], 12)
                elif name == "template-24":
                    self.assertEqual(h[5], 24)
                elif name == "no-ccsid":
                    self.assertNotIn(0x1114, cps)
                elif name == "cut-messages":
                    self.assertGreater(at, len(data))
                elif name == "late":
                    self.assertGreaterEqual(time.monotonic() - started, 0.25)
                elif name == "pair":
                    self.assertEqual(codes(template), (6, 13))
                sock.close()


class PasswordChange(unittest.TestCase):
    def change(self, sim, level, user, old, new):
        sock = sim.connect("service-8")
        sock.sendall(attr_request())
        _, _, points, _ = read_reply(sock)
        v = points[0x1103]
        if level <= 1:
            sub, prot_old, prot_new, verify = ref.des_change(user.upper().encode(), old.upper().encode(),
                                                             new.upper().encode(), ONE, CLIENT_SEED, v)
            data = (cp(0x1104, ebcdic_user(user)) + cp(0x1105, sub) + cp(0x110C, prot_old) + cp(0x110D, prot_new))
        else:
            u = ref.sha_user(user.upper().encode())
            o, n = ref.sha_password(old.encode()), ref.sha_password(new.encode())
            to, tn = ref.sha(u, o), ref.sha(u, n)
            sub, prot_old, prot_new = ref.sha_change(u, o, n, to, tn, ONE, CLIENT_SEED, v)
            verify = ref.sha(tn, v, CLIENT_SEED)
            data = (cp(0x1104, ebcdic_user(user)) + cp(0x1105, sub) + cp(0x110C, prot_old) + cp(0x110D, prot_new)
                    + cp(0x111C, struct.pack(">I", len(o))) + cp(0x111D, struct.pack(">I", len(n))))
        sock.sendall(request(0x7005, 0xE009, bytes([1 if level <= 1 else 3]), data))
        _, template, points, _ = read_reply(sock)
        sock.close()
        return codes(template), points.get(0x110B if level <= 1 else 0x111A) == verify

    def test_a_change_in_both_forms_and_a_signon_with_the_new_password(self):
        for level in (0, 2):
            with self.subTest(level=level):
                sim = Simulator({"host": {"passwordLevel": level}, "users": USERS + [
                    {"user": "RULES", "password": "abc", "newPasswordRule": [3, 4]}],
                    "services": [{"service": 8}, {"service": 4}]})
                try:
                    self.assertEqual(self.change(sim, level, "desuser", "wrong", "new1"), ((3, 11), False))
                    self.assertEqual(self.change(sim, level, "desuser", "secret1", "NewPw99"), ((0, 0), True))
                    self.assertEqual(self.change(sim, level, "oldpw", "pw", "fresh"), ((0, 0), True))
                    self.assertEqual(self.change(sim, level, "rules", "abc", "abcd")[0], (3, 4))
                    sock = sim.connect("service-4")
                    new = "NewPw99" if level else "NEWPW99"
                    self.assertEqual(start_server_exchange(sock, 0xE004, "desuser", new)[1], (0, 0))
                    sock.close()
                    sock = sim.connect("service-4")
                    self.assertEqual(start_server_exchange(sock, 0xE004, "oldpw", "fresh")[1], (0, 0))
                    sock.close()
                    with open(os.path.join(sim.directory, "transcript.jsonl")) as f:
                        text = f.read()
                    for secret in ("secret1", "NewPw99", "Mixed Case 1"):
                        self.assertNotIn(secret, text)
                        self.assertNotIn(secret.encode().hex(), text)
                finally:
                    sim.stop()


class ProfileTokens(unittest.TestCase):
    def token(self, sim, name, template, points):
        sock = sim.connect(name)
        sock.sendall(attr_request())
        _, _, got, _ = read_reply(sock)
        data = points(got[0x1103]) + cp(0x1116, b"\x01") + cp(0x1117, struct.pack(">I", 600))
        sock.sendall(request(0x7007, 0xE009, template, data))
        _, template, reply_points, _ = read_reply(sock)
        sock.close()
        return codes(template), reply_points

    def test_by_password_then_by_the_token_and_not_below_level_2(self):
        sim = Simulator({"host": {"passwordLevel": 2}, "users": USERS,
                         "services": [{"service": 8}]})
        try:
            got, points = self.token(sim, "service-8", b"\x03\x01",
                                     lambda v: sha_points("desuser", "secret1", CLIENT_SEED, v)[0])
            self.assertEqual(got, (0, 0))
            token = points[0x1115]
            self.assertEqual((len(token), struct.unpack(">I", points[0x1118])[0]), (32, 600))
            got, points = self.token(sim, "service-8", b"\x02\x01", lambda v: cp(0x1115, token))
            self.assertEqual(got, (0, 0))
            self.assertNotEqual(points[0x1115], token)
            got, _ = self.token(sim, "service-8", b"\x02\x01", lambda v: cp(0x1115, bytes(32)))
            self.assertEqual(got, (3, 11))
        finally:
            sim.stop()
        sim = Simulator({"host": {"serverLevel": 1}, "users": USERS, "services": [{"service": 8}]})
        try:
            got, _ = self.token(sim, "service-8", b"\x03\x01",
                                lambda v: sha_points("desuser", "secret1", CLIENT_SEED, v)[0])
            self.assertEqual(got, (4, 0))
        finally:
            sim.stop()


class Levels(unittest.TestCase):
    def test_nothing_may_follow_at_level_4_and_kerberos_needs_the_vrm(self):
        sim = Simulator({"host": {"passwordLevel": 4, "vrm": 0x00050100}, "users": USERS,
                         "kerberos": {"keytab": "/nonexistent"}, "services": [{"service": 8}, {"service": 4}]})
        try:
            sock = sim.connect("service-4")
            sock.sendall(request(0x7001, 0xE004, CLIENT_SEED, header_id=0x0200))
            raw = read_reply(sock)[3]
            self.assertEqual(raw[5], 4)
            sock.sendall(request(0x7002, 0xE004, b"\x03\x01", sha_points("desuser", "secret1", CLIENT_SEED,
                                                                          raw[24:32])[0], header_id=0x0200))
            self.assertEqual(sock.recv(10), b"")
            sock.close()
            self.assertTrue(sim.transcript("fault", wait_for=lambda e: "level 4" in e["reason"]))
        finally:
            sim.stop()
        sim = Simulator({"host": {"passwordLevel": 2, "vrm": 0x00050100}, "users": USERS,
                         "kerberos": {"keytab": "/nonexistent", "refusal": [6, 13]}, "services": [{"service": 8}]})
        try:
            sock = sim.connect("service-8")
            sock.sendall(attr_request())
            read_reply(sock)
            sock.sendall(request(0x7004, 0xE009, b"\x05", cp(0x1115, b"ticket")))
            self.assertEqual(codes(read_reply(sock)[1]), (6, 13))
            sock.close()
        finally:
            sim.stop()


class Lifetime(unittest.TestCase):
    def run_simulator(self, config, *args):
        directory = tempfile.mkdtemp(prefix="hostsim-test-")
        path = os.path.join(directory, "config.json")
        with open(path, "w") as f:
            f.write(config if isinstance(config, str) else json.dumps(config))
        try:
            started = time.monotonic()
            done = subprocess.run([sys.executable, os.path.join(HERE, "hostsim.py"), "--config", path, *args],
                                  capture_output=True, text=True, timeout=10)
            return done, time.monotonic() - started
        finally:
            for leaf in os.listdir(directory):
                os.unlink(os.path.join(directory, leaf))
            os.rmdir(directory)

    def test_a_run_ends_at_its_time_limit(self):
        done, took = self.run_simulator({"timeLimit": 0.5, "services": [{"service": 8}]})
        self.assertEqual(done.returncode, 0)
        self.assertLess(took, 3)
        self.assertTrue(json.loads(done.stdout.splitlines()[0])["ready"])

    def test_sigterm_stops_it(self):
        sim = Simulator({"services": [{"service": 8}]})
        sim.process.terminate()
        self.assertEqual(sim.process.wait(5), 0)
        self.assertEqual(sim.transcript("stop")[0]["reason"], "SIGTERM")
        sim.stop()

    def test_it_stops_when_its_parent_has_gone(self):
        directory = tempfile.mkdtemp(prefix="hostsim-test-")
        path = os.path.join(directory, "config.json")
        with open(path, "w") as f:
            json.dump({"services": [{"service": 8}]}, f)
        # A parent that starts the simulator, waits for its ready line and ends.
        parent = ("import subprocess, sys; p = subprocess.Popen([sys.executable, %r, '--config', %r], "
                  "stdout=subprocess.PIPE); print(p.stdout.readline().decode().strip())"
                  % (os.path.join(HERE, "hostsim.py"), path))
        try:
            done = subprocess.run([sys.executable, "-c", parent], capture_output=True, text=True, timeout=10)
            self.assertTrue(json.loads(done.stdout)["ready"])
            transcript = os.path.join(directory, "transcript.jsonl")
            deadline = time.monotonic() + 5
            stops = []
            while not stops and time.monotonic() < deadline:
                time.sleep(0.05)
                with open(transcript) as f:
                    stops = [json.loads(line) for line in f if '"stop"' in line]
            self.assertEqual([e["reason"] for e in stops], ["parent gone"])
        finally:
            time.sleep(0.1)
            for leaf in os.listdir(directory):
                os.unlink(os.path.join(directory, leaf))
            os.rmdir(directory)

    def test_bad_configurations_are_refused_with_a_clear_message(self):
        cases = [
            ({"address": "10.1.2.3"}, "not a loopback address"),
            ({"services": [{"service": 8, "address": "192.168.0.1"}]}, "not a loopback address"),
            ({"mapper": {"address": "::ffff:8.8.8.8"}}, "not a loopback address"),
            ({"address": "localhost"}, "not a numeric IP address"),
            ("{not json", "not valid JSON"),
            ({"services": [{"service": 8, "faultz": {}}]}, "unknown key faultz"),
            ({"services": [{"service": 17}]}, "no entry in the service table"),
            ({"users": [{"user": "ELEVENCHARS", "password": "x"}]}, "1 to 10 characters"),
        ]
        for config, message in cases:
            with self.subTest(message=message, config=config):
                done, _ = self.run_simulator(config)
                self.assertEqual(done.returncode, 2)
                self.assertEqual(done.stdout, "")
                self.assertIn(message, done.stderr)

    def test_a_port_that_cannot_be_bound_is_named_in_the_ready_line(self):
        blocker = socket.socket()
        blocker.bind(("127.0.0.1", 0))
        blocker.listen(1)
        try:
            done, _ = self.run_simulator({"timeLimit": 0.3, "services": [
                {"service": 8, "port": blocker.getsockname()[1]}, {"service": 1}]})
        finally:
            blocker.close()
        ready = json.loads(done.stdout.splitlines()[0])
        self.assertEqual([u["name"] for u in ready["unbound"]], ["service-8"])
        self.assertIn("in use", ready["unbound"][0]["reason"])
        self.assertEqual([entry["name"] for entry in ready["listeners"]], ["service-1", "mapper"])

    def test_the_demo_host_signs_on_its_user_and_serves_the_verify_set(self):
        with open(os.path.join(HERE, "demo.json")) as f:
            demo = json.load(f)
        user = demo["users"][0]
        sim = Simulator(demo, ["--mapper-port", "0", "--time-limit", "10"])
        try:
            self.assertEqual(sorted(e["service"] for e in sim.ready["listeners"] if e["service"]),
                             [1, 2, 3, 4, 6, 7, 8, 9, 13])
            sock = sim.connect("service-8")
            sock.sendall(attr_request())
            _, _, points, _ = read_reply(sock)
            self.assertEqual((struct.unpack(">I", points[0x1101])[0], struct.unpack(">H", points[0x1102])[0],
                              points[0x1119]), (0x00050300, 5, b"\x02"))
            scheme, data, verify = auth_points(2, user["user"], user["password"], CLIENT_SEED, points[0x1103])
            sock.sendall(request(0x7004, 0xE009, bytes([scheme]), data))
            _, template, points, _ = read_reply(sock)
            self.assertEqual((codes(template), points[0x111A]), ((0, 0), verify))
            sock.close()
        finally:
            sim.stop()

    def test_a_hanging_listener_never_accepts(self):
        sim = Simulator({"services": [{"hanging": True, "name": "hang"}]})
        try:
            sock = socket.socket()
            sock.settimeout(0.5)
            with self.assertRaises((socket.timeout, ConnectionRefusedError)):
                sock.connect(("127.0.0.1", sim.ports["hang"]))
                sock.recv(1)
            sock.close()
        finally:
            sim.stop()


class XaDatabaseServer(unittest.TestCase):
    """The database server's XA requests: strict parsing, the 40-byte head and the per-xid state."""

    @classmethod
    def setUpClass(cls):
        cls.sim = Simulator({"host": {"passwordLevel": 2}, "users": USERS, "services": [
            {"service": 5}, {"service": 5, "name": "scripted", "script": {"18A1": {"codes": [100]}}}]})

    @classmethod
    def tearDownClass(cls):
        cls.sim.stop()

    XID = struct.pack(">iii", 7, 2, 1) + b"abc".ljust(128, b"\0")
    TEMPLATE = struct.pack(">IIHH6s", 0x80000000, 0, 1, 1, bytes(6))

    def xa(self, request_id, parameters, template=None):
        template = (self.TEMPLATE if template is None else template) + struct.pack(">H", len(parameters))
        return request(request_id, 0xE00A, template, b"".join(parameters))

    def verb(self, request_id, flags=0):
        return self.xa(request_id, [cp(0x38A0, struct.pack(">i", 1)), cp(0x38A5, struct.pack(">I", flags)),
                                    cp(0x38A2, self.XID)])

    def code(self, sock, data):
        sock.sendall(data)
        h, template, _, raw = read_reply(sock)
        self.assertEqual((h[0], h[5]), (40, 20))
        return struct.unpack_from(">h", raw, 38)[0]

    def test_the_state_of_an_xid_decides_the_codes(self):
        sock = self.sim.connect("service-5")
        self.assertEqual(start_server_exchange(sock, 0xE004, "desuser", "secret1")[1], (0, 0))
        steps = [(0x18A1, -4), (0x18A9, 0), (0x18A9, -8), (0x18A6, -6), (0x18A3, 0), (0x18A6, 0), (0x18A1, 0),
                 (0x18A1, -4)]
        self.assertEqual([self.code(sock, self.verb(r)) for r, _ in steps], [c for _, c in steps])
        sock.close()
        requests = self.sim.transcript("xa-request")
        self.assertEqual([r["request"] for r in requests[-2:]], ["commit", "commit"])
        self.assertEqual(requests[-1]["xid"], self.XID.hex())

    def test_the_script_answers_first_and_a_wrong_template_is_a_fault(self):
        sock = self.sim.connect("scripted")
        self.assertEqual(start_server_exchange(sock, 0xE004, "desuser", "secret1")[1], (0, 0))
        self.assertEqual(self.code(sock, self.verb(0x18A1)), 100)
        sock.sendall(self.xa(0x18A1, [cp(0x38A0, bytes(4))], template=bytes(18)))
        with self.assertRaises((EOFError, ConnectionResetError)):
            read_reply(sock)
        sock.close()
        faults = self.sim.transcript("fault", wait_for=lambda e: "template" in e["reason"])
        self.assertTrue(any("xa request 18A1: template" in f["reason"] for f in faults), faults)


class Tls(unittest.TestCase):
    """The TLS mode: the mapper names the TLS listeners, Python's ssl serves them with the
    certificates of make_certificates.py, and each knob shows on the wire as a client sees it
    (Python's ssl client, and `openssl s_client` for what Python's client does not show)."""

    @classmethod
    def setUpClass(cls):
        cls.certs = tempfile.mkdtemp(prefix="hostsim-certs-")
        subprocess.run([sys.executable, os.path.join(HERE, "make_certificates.py"), cls.certs], check=True)

    @classmethod
    def tearDownClass(cls):
        for leaf in os.listdir(cls.certs):
            os.unlink(os.path.join(cls.certs, leaf))
        os.rmdir(cls.certs)

    def pem(self, name):
        return os.path.join(self.certs, name + ".pem")

    def tls(self, name="host", **knobs):
        return dict(certificate=self.pem(name), key=os.path.join(self.certs, name + ".key"), **knobs)

    def client(self, sim, listener, host="localhost"):
        context = ssl.create_default_context(cafile=self.pem("ca"))
        context.options &= ~ssl.OP_IGNORE_UNEXPECTED_EOF  # an end without close_notify is an error
        raw = sim.connect(listener)
        try:
            return context.wrap_socket(raw, server_hostname=host, suppress_ragged_eofs=False)
        except Exception:
            raw.close()
            raise

    def s_client(self, sim, listener, *args):
        out = subprocess.run(["openssl", "s_client", "-connect", "127.0.0.1:%d" % sim.ports[listener], "-msg",
                              *args], stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=20)
        return out.stdout + out.stderr

    def test_the_mapper_names_the_tls_listener_and_the_start_server_exchange_rides_tls(self):
        user = {"user": "TLSUSER", "password": "Tls-pass1"}
        sim = Simulator({"users": [user], "tls": self.tls(), "services": [{"service": 2}, {"service": 13},
                                                                          {"service": 15}]})
        try:
            self.assertEqual(set(sim.ports), {"service-2-tls", "service-13-tls", "service-15", "mapper"})
            sock = socket.create_connection(("127.0.0.1", sim.ports["mapper"]), timeout=5)
            sock.sendall(b"vq-file-s\x00")
            self.assertEqual(read_exact(sock, 5), b"+" + struct.pack(">I", sim.ports["service-2-tls"]))
            sock.close()
            tls = self.client(sim, "service-2-tls")
            _, start, _ = start_server_exchange(tls, 0xE002, user["user"], user["password"])
            self.assertEqual(start, (0, 0))
            tls.close()
            event = sim.transcript("tls", wait_for=lambda e: e["result"] == "ok")[0]
            self.assertEqual((event["result"], event["version"], event["clientCertificate"]),
                             ("ok", "TLSv1.3", False))
            self.assertEqual(sim.transcript("received")[0]["header"]["requestId"], "7001")
        finally:
            sim.stop()

    def test_the_certificates_name_their_hosts(self):
        cases = [("host", "localhost", None), ("ip", "127.0.0.1", None),
                 ("other-host", "localhost", "Hostname mismatch"), ("untrusted", "localhost", "unable to get")]
        for name, host, refusal in cases:
            with self.subTest(certificate=name):
                sim = Simulator({"tls": self.tls(name), "services": [{"service": 13}]})
                try:
                    if refusal is None:
                        self.client(sim, "service-13-tls", host).close()
                    else:
                        with self.assertRaisesRegex(ssl.SSLCertVerificationError, refusal):
                            self.client(sim, "service-13-tls", host)
                        self.assertTrue(sim.transcript("tls", wait_for=lambda e: e["result"] == "failed"))
                finally:
                    sim.stop()

    def test_a_client_certificate_request_names_two_authorities_or_none(self):
        for authorities, names in (([self.pem("ca"), self.pem("ca2")], ["Simulator Root CA", "Simulator Second CA"]),
                                   ([], [])):
            with self.subTest(names=names):
                sim = Simulator({"tls": self.tls(requestFrom=authorities), "services": [{"service": 13}]})
                try:
                    out = self.s_client(sim, "service-13-tls")
                    self.assertIn("CertificateRequest", out)
                    if names:
                        listed = out.split("Acceptable client certificate CA names")[1].split("Requested")[0]
                        self.assertEqual([line.split("CN = ")[-1] for line in listed.strip().splitlines()], names)
                    else:
                        self.assertIn("No client certificate CA names sent", out)
                finally:
                    sim.stop()

    def test_tls_1_0_only(self):
        sim = Simulator({"tls": self.tls(version="1.0"), "services": [{"service": 13}]})
        try:
            out = self.s_client(sim, "service-13-tls", "-tls1", "-cipher", "DEFAULT:@SECLEVEL=0")
            self.assertRegex(out, r"Protocol\s*: TLSv1\n")
            with self.assertRaises(ssl.SSLError):
                self.client(sim, "service-13-tls")  # TLS 1.2 and up
        finally:
            sim.stop()

    def test_a_close_without_close_notify(self):
        sim = Simulator({"tls": self.tls(closeNoNotify=True), "services": [{"service": 13}]})
        try:
            tls = self.client(sim, "service-13-tls")
            with self.assertRaisesRegex(ssl.SSLError, "EOF"):
                while tls.recv(100):
                    pass
            tls.close()
            self.assertTrue(sim.transcript("close-without-notify", wait_for=lambda e: True))
        finally:
            sim.stop()

    def test_bad_tls_knobs_are_refused(self):
        for config in ({"tls": self.tls(), "services": [{"service": 15, "tls": self.tls()}]},
                       {"tls": dict(self.tls(), colour="blue"), "services": [{"service": 13}]},
                       {"tls": self.tls(version="0.9"), "services": [{"service": 13}]},
                       {"tls": dict(self.tls(), key=self.pem("missing")), "services": [{"service": 13}]}):
            with self.subTest(config=config):
                directory = tempfile.mkdtemp(prefix="hostsim-test-")
                path = os.path.join(directory, "config.json")
                with open(path, "w") as f:
                    json.dump(config, f)
                out = subprocess.run([sys.executable, os.path.join(HERE, "hostsim.py"), "--config", path],
                                     capture_output=True, text=True, timeout=20)
                os.unlink(path)
                os.rmdir(directory)
                self.assertEqual((out.returncode, out.stdout), (2, ""))
                self.assertIn("hostsim:", out.stderr)

if __name__ == "__main__":
    unittest.main()
