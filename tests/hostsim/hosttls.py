"""The TLS side of a listener: a server context made from the configuration's certificate and key
(Python's ssl over the system's OpenSSL), the handshake on an accepted connection, and the knobs:

  certificate, key   PEM files of the server's certificate (with any chain) and its private key
  requestFrom        a client-certificate request naming the subjects of these CA certificates
                     (an empty list: a request naming no authority); absent: no request
  version            "1.0": TLS 1.0 only (what a host of an old level speaks); default TLS 1.2 and up
  closeNoNotify      right after the handshake the connection ends without a close_notify alert

Python's ssl has no call for the names of a certificate request, so they are set on the context's
OpenSSL object through ctypes; the object is found behind the context and checked before use.
"""
import ctypes
import ctypes.util
import ssl
from asyncio import sslproto

TLS_KEYS = {"certificate", "key", "requestFrom", "version", "closeNoNotify"}
VERSIONS = ("1.0",)


class TlsError(Exception):
    pass


def _libssl():
    name = ctypes.util.find_library("ssl") or "libssl.so.3"
    lib = ctypes.CDLL(name)
    lib.SSL_CTX_get_verify_mode.argtypes = [ctypes.c_void_p]
    lib.SSL_CTX_get_verify_mode.restype = ctypes.c_int
    lib.SSL_CTX_ctrl.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    lib.SSL_CTX_ctrl.restype = ctypes.c_long
    lib.SSL_load_client_CA_file.argtypes = [ctypes.c_char_p]
    lib.SSL_load_client_CA_file.restype = ctypes.c_void_p
    lib.SSL_add_file_cert_subjects_to_stack.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.SSL_add_file_cert_subjects_to_stack.restype = ctypes.c_int
    lib.SSL_CTX_set_client_CA_list.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    lib.SSL_CTX_set_client_CA_list.restype = None
    return lib


SSL_CTRL_GET_MIN_PROTO_VERSION = 130
SSL_CTRL_GET_MAX_PROTO_VERSION = 131
OPENSSL_VERSIONS = {ssl.TLSVersion.TLSv1: 0x0301, ssl.TLSVersion.TLSv1_2: 0x0303, ssl.TLSVersion.TLSv1_3: 0x0304}


def _native_context(context, lib):
    """The SSL_CTX behind a Python SSLContext: the first field after the object header, taken only
    when its verify mode and protocol bounds are those of the Python object."""
    header = ctypes.sizeof(ctypes.c_ssize_t) + ctypes.sizeof(ctypes.c_void_p)
    native = ctypes.c_void_p.from_address(id(context) + header).value
    if not native:
        raise TlsError("no OpenSSL context behind the Python context")
    expected = {ssl.CERT_NONE: 0, ssl.CERT_OPTIONAL: 1, ssl.CERT_REQUIRED: 3}[context.verify_mode]
    low = lib.SSL_CTX_ctrl(native, SSL_CTRL_GET_MIN_PROTO_VERSION, 0, None)
    high = lib.SSL_CTX_ctrl(native, SSL_CTRL_GET_MAX_PROTO_VERSION, 0, None)
    if (lib.SSL_CTX_get_verify_mode(native) != expected
            or low != OPENSSL_VERSIONS.get(context.minimum_version, low)
            or high != OPENSSL_VERSIONS.get(context.maximum_version, high)):
        raise TlsError("the OpenSSL context behind the Python context does not match it")
    return native


def _name_authorities(context, files):
    lib = _libssl()
    native = _native_context(context, lib)
    names = lib.SSL_load_client_CA_file(files[0].encode())
    if not names:
        raise TlsError("no certificate in %s" % files[0])
    for path in files[1:]:
        if lib.SSL_add_file_cert_subjects_to_stack(names, path.encode()) != 1:
            raise TlsError("no certificate in %s" % path)
    lib.SSL_CTX_set_client_CA_list(native, names)


def _flush_alert_of_refused_handshake():
    """asyncio's TLS layer closes at once when a handshake fails, dropping the alert that says why
    (protocol version, unknown CA, ...); a host sends it, so the refusal is written out first."""
    def do_handshake(self):
        try:
            self._sslobj.do_handshake()
        except sslproto.SSLAgainErrors:
            self._process_outgoing()
        except ssl.SSLError as exc:
            self._process_outgoing()
            self._on_handshake_complete(exc)
        else:
            self._on_handshake_complete(None)
    sslproto.SSLProtocol._do_handshake = do_handshake


_flush_alert_of_refused_handshake()


def check(tls, what):
    """The knobs of one listener (a dict), or raises TlsError."""
    if not isinstance(tls, dict):
        raise TlsError("%s: expected an object" % what)
    unknown = sorted(set(tls) - TLS_KEYS)
    if unknown:
        raise TlsError("%s: unknown key %s" % (what, ", ".join(unknown)))
    for key in ("certificate", "key"):
        if not isinstance(tls.get(key), str):
            raise TlsError("%s.%s: the path of a PEM file" % (what, key))
    request = tls.get("requestFrom")
    if request is not None and (not isinstance(request, list) or not all(isinstance(p, str) for p in request)):
        raise TlsError("%s.requestFrom: a list of PEM files" % what)
    if tls.get("version") is not None and tls["version"] not in VERSIONS:
        raise TlsError("%s.version: one of %s" % (what, ", ".join(VERSIONS)))
    return tls


def server_context(tls):
    """The server context of the knobs; raises TlsError (or ssl.SSLError) on bad files."""
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    if tls.get("version") == "1.0":
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        context.minimum_version = ssl.TLSVersion.TLSv1
        context.maximum_version = ssl.TLSVersion.TLSv1
    else:
        context.minimum_version = ssl.TLSVersion.TLSv1_2
    try:
        context.load_cert_chain(tls["certificate"], tls["key"])
    except OSError as e:
        raise TlsError("cannot read %s or %s: %s" % (tls["certificate"], tls["key"], e.strerror or e)) from None
    request = tls.get("requestFrom")
    if request is not None:
        context.verify_mode = ssl.CERT_OPTIONAL
        for path in request:
            context.load_verify_locations(path)
        if request:
            _name_authorities(context, request)
    return context


async def handshake(conn, context):
    """Runs the server's handshake on the connection's streams; True when it succeeded. The
    transcript gets one `tls` event either way."""
    try:
        await conn.writer.start_tls(context)
    except (ssl.SSLError, ConnectionError, OSError) as e:
        conn.how = conn.how or "tls refused"
        conn.closed_by_simulator = True
        conn.log("tls", result="failed", reason=getattr(e, "reason", None) or str(e))
        conn.writer.transport.abort()
        return False
    tls_object = conn.writer.get_extra_info("ssl_object")
    conn.log("tls", result="ok", version=tls_object.version(), cipher=tls_object.cipher()[0],
             clientCertificate=tls_object.getpeercert(binary_form=True) is not None)
    return True


def close_without_notify(conn):
    """Ends the connection on the TCP level: the peer sees the end of the stream without an alert."""
    conn.log("close-without-notify")
    conn.closed_by_simulator = True
    conn.how = "closed by simulator without close_notify"
    conn.writer.transport.abort()
