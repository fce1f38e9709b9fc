"""The simulator's configuration: reading, defaults, and the checks that refuse a bad one at start.

Every address must be a loopback address written as a number. Unknown keys are refused, so that a
misspelt knob does not pass silently. See README.md for the keys.
"""
import codecs
import ipaddress
import json

import hosttls

# The host's services by number: plain TCP service name, plain table port, server identifier, record
# flags (bit 1: the connection starts with the seed exchange and start-server request; bit 3: never
# over TLS), and the end-of-connection datastream (request identifier, template length) or None.
SERVICE_TABLE = {
    1: ("vq-central", 8470, 0xE000, 0x02, (0x1400, 0)),
    2: ("vq-file", 8473, 0xE002, 0x06, (0x0000, 0)),
    3: ("vq-netprt", 8474, 0xE003, 0x06, (0x0000, 0)),
    4: ("vq-database", 8471, 0xE004, 0x06, (0x1FFF, 20)),
    5: ("vq-database", 8471, 0xE004, 0x06, (0x1FFF, 20)),
    6: ("vq-dtaq", 8472, 0xE007, 0x07, None),
    7: ("vq-rmtcmd", 8475, 0xE008, 0x06, (0x1004, 0)),
    8: ("vq-signon", 8476, 0xE009, 0x00, (0x7006, 0)),
    9: ("drda", 446, 0, 0x00, None),
    10: ("vq-pop3", 5110, 0, 0x02, None),
    11: ("vq-usf", 8480, 0, 0x02, None),
    12: ("vq-admin-http", 2001, 0, 0x00, None),
    13: ("telnet", 23, 0, 0x00, None),
    14: ("vq-kestrane", 5555, 0, 0x00, None),
    15: ("vq-sts", 3001, 0, 0x18, None),
    16: ("vq-brindal", 2300, 0, 0x18, None),
    18: ("vq-edrsql", 4402, 0, 0x00, None),
}
# The TLS service name and table port of the services that have one (the server mapper names them).
TLS_SERVICE_TABLE = {
    1: ("vq-central-s", 9470), 2: ("vq-file-s", 9473), 3: ("vq-netprt-s", 9474), 4: ("vq-database-s", 9471),
    5: ("vq-database-s", 9471), 6: ("vq-dtaq-s", 9472), 7: ("vq-rmtcmd-s", 9475), 8: ("vq-signon-s", 9476),
    9: ("ddm-ssl", 448), 11: ("vq-usf-s", 9480), 12: ("vq-admin-https", 2010), 13: ("telnet-ssl", 992),
    14: ("vq-kestrane-ss", 5566),
}
FLOW_NEVER_TLS = 0x08
FLOW_START_SERVER = 0x02
MAPPER_TABLE_PORT = 449

TOP_KEYS = {"address", "timeLimit", "watchParent", "keyMask", "maxFrame", "host", "users", "mapper", "services",
            "kerberos", "central", "tls", "comment"}
HOST_KEYS = {"vrm", "serverLevel", "passwordLevel", "ccsid", "jobName", "signonLimit", "tokenRefusal"}
USER_KEYS = {"user", "password", "expired", "failedSignons", "disabled", "dates", "adminSysIndicator",
             "adminProfileType", "localizedProfileID", "centralizedProfileID", "tokenExpireTime", "messages",
             "newPasswordRule"}
MAPPER_KEYS = {"port", "address", "ports", "segments", "segmentDelayMs", "close", "delayMs", "firstByte"}
SERVICE_KEYS = {"service", "name", "port", "address", "mode", "faults", "script", "knobs", "failFirst", "hold",
                "hanging", "startServerReply", "tls"}
KERBEROS_KEYS = {"keytab", "hostName", "refusal"}
CENTRAL_KEYS = {"rc", "secondary", "ccsid", "exchangeReplyLength", "tables", "table"}
TABLE_KEYS = {"serverId", "replyId", "noTable", "codes", "ll", "total", "dropMidReply", "delayMs"}
TABLE_LL_FAULTS = ("short", "long", "beyond")
MESSAGE_KEYS = {"ccsidA", "ccsidB", "severity", "fields"}
DATE_KEYS = {"current", "previous", "expires", "profileUsage", "functionUsage", "functionHierarchy",
             "localizedProfile", "centralizedProfile"}


class ConfigError(Exception):
    pass


def number(value, what, low=0, high=0xFFFFFFFF):
    """An integer, also given as a "0x..." text."""
    if isinstance(value, str):
        try:
            value = int(value, 0)
        except ValueError:
            raise ConfigError("%s: %r is not a number" % (what, value)) from None
    if not isinstance(value, int) or isinstance(value, bool):
        raise ConfigError("%s: %r is not a number" % (what, value))
    if not low <= value <= high:
        raise ConfigError("%s: %d is outside %d to %d" % (what, value, low, high))
    return value


def request_key(value, what):
    """A request identifier as a key: hexadecimal, with or without "0x" ("7004", "0x7004")."""
    try:
        code = int(str(value), 16)
    except ValueError:
        raise ConfigError("%s: %r is not a hexadecimal request identifier" % (what, value)) from None
    if not 0 <= code <= 0xFFFF:
        raise ConfigError("%s: %r is not a 16-bit request identifier" % (what, value))
    return "%04X" % code


def pair(value, what):
    if not isinstance(value, list) or len(value) != 2:
        raise ConfigError("%s: expected [primary, secondary]" % what)
    return [number(value[0], what, 0, 0xFFFF), number(value[1], what, 0, 0xFFFF)]


def keys(obj, allowed, what):
    if not isinstance(obj, dict):
        raise ConfigError("%s: expected an object" % what)
    unknown = sorted(set(obj) - allowed)
    if unknown:
        raise ConfigError("%s: unknown key %s" % (what, ", ".join(unknown)))


def loopback(address, what):
    try:
        ip = ipaddress.ip_address(address)
    except ValueError:
        raise ConfigError("%s: %r is not a numeric IP address" % (what, address)) from None
    if not ip.is_loopback:
        raise ConfigError("%s: %s is not a loopback address; the simulator listens on loopback only"
                          % (what, address))
    return str(ip)


def codec_of(ccsid, what):
    """Python's codec of an EBCDIC or other CCSID (37 -> cp037, 1140 -> cp1140, 13488 -> UTF-16BE)."""
    if ccsid in (13488, 1200):
        return "utf-16-be"
    if ccsid == 1208:
        return "utf-8"
    for name in ("cp%03d" % ccsid, "cp%d" % ccsid):
        try:
            return codecs.lookup(name).name
        except LookupError:
            pass
    raise ConfigError("%s: no codec for CCSID %d" % (what, ccsid))


def check_message(message, what):
    keys(message, MESSAGE_KEYS, what)
    fields = message.get("fields", [])
    if not isinstance(fields, list) or len(fields) != 7:
        raise ConfigError("%s: fields: expected a list of seven texts" % what)
    for field in fields:
        if not isinstance(field, (str, dict)):
            raise ConfigError("%s: a field is a text or {\"hex\": ...}" % what)
    for key in ("ccsidA", "ccsidB"):
        codec_of(number(message.get(key, 37), what + "." + key, 0, 65535), what)
    number(message.get("severity", 0), what + ".severity", 0, 0xFFFF)


def tls_knobs(tls, what):
    try:
        return hosttls.check(tls, what)
    except hosttls.TlsError as e:
        raise ConfigError(str(e)) from None


def load_config(path, address=None, time_limit=None, table_ports=False, mapper_port=None):
    try:
        with open(path, encoding="utf-8") as f:
            config = json.load(f)
    except OSError as e:
        raise ConfigError("cannot read %s: %s" % (path, e.strerror)) from None
    except json.JSONDecodeError as e:
        raise ConfigError("%s is not valid JSON: %s" % (path, e)) from None
    return check_config(config, address, time_limit, table_ports, mapper_port)


def check_config(config, address=None, time_limit=None, table_ports=False, mapper_port=None):
    keys(config, TOP_KEYS, "configuration")
    if address is not None:
        config["address"] = address
    config["address"] = loopback(config.get("address", "127.0.0.1"), "address")
    if time_limit is not None:
        config["timeLimit"] = time_limit
    limit = config.setdefault("timeLimit", 60)
    if not isinstance(limit, (int, float)) or isinstance(limit, bool) or limit < 0:
        raise ConfigError("timeLimit: %r is not a number of seconds" % (limit,))
    config.setdefault("watchParent", True)
    config["keyMask"] = number(config.get("keyMask", 0x55), "keyMask", 0, 255)
    config["maxFrame"] = number(config.get("maxFrame", 1 << 20), "maxFrame", 20, 1 << 26)

    host = config.setdefault("host", {})
    keys(host, HOST_KEYS, "host")
    host["vrm"] = number(host.get("vrm", 0x00050300), "host.vrm")
    host["serverLevel"] = number(host.get("serverLevel", 5), "host.serverLevel", 0, 0xFFFF)
    host["passwordLevel"] = number(host.get("passwordLevel", 2), "host.passwordLevel", 0, 255)
    host["ccsid"] = number(host.get("ccsid", 37), "host.ccsid", 0, 65535)
    codec_of(host["ccsid"], "host.ccsid")
    host.setdefault("jobName", "123456/QUSER/QZSOSIGN")
    host["signonLimit"] = number(host.get("signonLimit", 3), "host.signonLimit", 0, 0xFFFF)
    host["tokenRefusal"] = pair(host.get("tokenRefusal", [4, 0]), "host.tokenRefusal")

    users = config.setdefault("users", [])
    if not isinstance(users, list):
        raise ConfigError("users: expected a list")
    for i, user in enumerate(users):
        what = "users[%d]" % i
        keys(user, USER_KEYS, what)
        if not isinstance(user.get("user"), str) or not user["user"] or len(user["user"]) > 10:
            raise ConfigError("%s.user: a text of 1 to 10 characters" % what)
        if not isinstance(user.get("password", ""), str):
            raise ConfigError("%s.password: a text" % what)
        keys(user.get("dates", {}), DATE_KEYS, what + ".dates")
        for m, message in enumerate(user.get("messages", [])):
            check_message(message, "%s.messages[%d]" % (what, m))
        if "newPasswordRule" in user:
            user["newPasswordRule"] = pair(user["newPasswordRule"], what + ".newPasswordRule")

    kerberos = config.get("kerberos")
    if kerberos is not None:
        keys(kerberos, KERBEROS_KEYS, "kerberos")
        if not isinstance(kerberos.get("keytab"), str):
            raise ConfigError("kerberos.keytab: the path of the service keytab")
        kerberos.setdefault("hostName", "localhost")
        kerberos["refusal"] = pair(kerberos.get("refusal", [2, 1]), "kerberos.refusal")

    central = config.setdefault("central", {})
    keys(central, CENTRAL_KEYS, "central")
    central["rc"] = number(central.get("rc", 0), "central.rc", 0, 0xFFFF)
    central["secondary"] = number(central.get("secondary", 0), "central.secondary", 0, 0xFFFF)
    central["ccsid"] = number(central.get("ccsid", host["ccsid"]), "central.ccsid")
    if "exchangeReplyLength" in central:
        central["exchangeReplyLength"] = number(central["exchangeReplyLength"], "central.exchangeReplyLength", 20, 90)
    if "tables" in central and not isinstance(central["tables"], str):
        raise ConfigError("central.tables: the directory of the generated tables")
    table = central.setdefault("table", {})
    keys(table, TABLE_KEYS, "central.table")
    for name in ("serverId", "replyId"):
        if name in table:
            table[name] = number(table[name], "central.table." + name, 0, 0xFFFF)
    if "codes" in table:
        p, s = table["codes"] if isinstance(table["codes"], list) and len(table["codes"]) == 2 else (None, None)
        if not all(isinstance(v, int) and -0x8000 <= v <= 0x7FFF for v in (p, s)):
            raise ConfigError("central.table.codes: two signed 16-bit numbers")
    if table.get("ll") is not None and table["ll"] not in TABLE_LL_FAULTS:
        raise ConfigError("central.table.ll: one of %s" % ", ".join(TABLE_LL_FAULTS))
    if "total" in table:
        table["total"] = number(table["total"], "central.table.total")
    if "delayMs" in table:
        table["delayMs"] = number(table["delayMs"], "central.table.delayMs", 0, 60000)

    mapper = config.get("mapper", {})
    if mapper is not None:
        keys(mapper, MAPPER_KEYS, "mapper")
        mapper["address"] = loopback(mapper.get("address", config["address"]), "mapper.address")
        if address is not None:
            mapper["address"] = config["address"]
        if mapper_port is not None:
            mapper["port"] = mapper_port
        mapper["port"] = MAPPER_TABLE_PORT if table_ports else number(mapper.get("port", 0), "mapper.port", 0,
                                                                      65535)
        ports = mapper.setdefault("ports", {})
        keys(ports, set(ports), "mapper.ports")
        for name, port in ports.items():
            ports[name] = number(port, "mapper.ports." + name, 0, 0xFFFFFFFF)
        mapper["name"] = "mapper"
        mapper["kind"] = "mapper"
        first = mapper.get("firstByte")
        if first is not None:
            mapper["firstByte"] = number(first, "mapper.firstByte", 0, 255)
    config["mapper"] = mapper

    default_tls = config.get("tls")
    if default_tls is not None:
        default_tls = tls_knobs(default_tls, "tls")
    services = config.setdefault("services", [])
    if not isinstance(services, list):
        raise ConfigError("services: expected a list")
    names = set()
    for i, spec in enumerate(services):
        what = "services[%d]" % i
        keys(spec, SERVICE_KEYS, what)
        spec["address"] = loopback(spec.get("address", config["address"]), what + ".address")
        if address is not None:
            spec["address"] = config["address"]
        if spec.get("hanging"):
            spec["kind"] = "hanging"
            spec.setdefault("name", "hanging-%d" % i)
            spec["port"] = number(spec.get("port", 0), what + ".port", 0, 65535)
            continue
        service = number(spec.get("service"), what + ".service", 1, 18)
        if service not in SERVICE_TABLE:
            raise ConfigError("%s.service: %d has no entry in the service table" % (what, service))
        name, table_port, server_id, flags, end = SERVICE_TABLE[service]
        spec["serviceName"] = name
        spec["serverId"] = server_id
        spec["startServer"] = bool(flags & FLOW_START_SERVER)
        spec["end"] = end
        reachable = service in TLS_SERVICE_TABLE and not flags & FLOW_NEVER_TLS
        tls = spec.get("tls", default_tls if reachable else None)
        if tls:
            if not reachable:
                raise ConfigError("%s.tls: service %d is never reached over TLS" % (what, service))
            spec["tls"] = tls_knobs(tls, what + ".tls")
            spec["serviceName"], table_port = TLS_SERVICE_TABLE[service]
            spec.setdefault("name", "service-%d-tls" % service)
        else:
            spec.pop("tls", None)
        spec.setdefault("name", "service-%d" % service)
        spec["port"] = table_port if table_ports else number(spec.get("port", 0), what + ".port", 0, 65535)
        mode = spec.setdefault("mode", "strict")
        if mode not in ("strict", "trust"):
            raise ConfigError("%s.mode: 'strict' or 'trust', not %r" % (what, mode))
        if spec.get("hold") or (server_id == 0 and not spec["startServer"]):
            spec["kind"] = "hold"
        elif server_id == 0xE009:
            spec["kind"] = "signon"
        elif server_id == 0xE000:
            spec["kind"] = "central"
        else:
            spec["kind"] = "workorder"
        faults = spec.setdefault("faults", {})
        keys(faults, set(faults), what + ".faults")
        spec["faults"] = {request_key(k, what + ".faults key"): v for k, v in faults.items()}
        for key, value in spec["faults"].items():
            if not isinstance(value, dict):
                raise ConfigError("%s.faults.%s: expected an object of knobs" % (what, key))
        script = spec.setdefault("script", {})
        keys(script, set(script), what + ".script")
        spec["script"] = {request_key(k, what + ".script key"): v for k, v in script.items()}
        knobs = spec.setdefault("knobs", {})
        keys(knobs, set(knobs), what + ".knobs")
        if "failFirst" in spec:
            ff = spec["failFirst"]
            keys(ff, {"count", "codes"}, what + ".failFirst")
            ff["count"] = number(ff.get("count", 1), what + ".failFirst.count")
            ff["codes"] = pair(ff.get("codes", [3, 11]), what + ".failFirst.codes")
        if spec["name"] in names:
            raise ConfigError("%s.name: %s is used twice" % (what, spec["name"]))
        names.add(spec["name"])
    return config
