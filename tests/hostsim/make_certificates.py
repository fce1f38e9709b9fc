#!/usr/bin/env python3
"""Makes the certificates of the simulator's TLS listeners with `openssl req` (P-256 keys, valid for
two days), each as NAME.pem and NAME.key (0600) in the directory given:

  ca            "Simulator Root CA", the authority the client trusts
  ca2           "Simulator Second CA", a second authority (named by a client-certificate request)
  stranger-ca   "Stranger CA", an authority the client does not know
  host          localhost (DNS name), signed by ca
  other-host    elsewhere.test, signed by ca
  ip            127.0.0.1, or the address given (IP address only; the CN names no host), signed by ca
  untrusted     localhost, signed by stranger-ca

    make_certificates.py DIRECTORY [--address 127.0.0.N]
"""
import os
import subprocess
import sys

CONFIG = """[req]
distinguished_name = dn
prompt = no
[dn]
[authority]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = ${ENV::HOSTSIM_SAN}
"""

# name, subject CN, issuer (None: self-signed authority), subject alternative name
CERTIFICATES = [
    ("ca", "Simulator Root CA", None, None),
    ("ca2", "Simulator Second CA", None, None),
    ("stranger-ca", "Stranger CA", None, None),
    ("host", "localhost", "ca", "DNS:localhost"),
    ("other-host", "elsewhere.test", "ca", "DNS:elsewhere.test"),
    ("ip", "Simulator loopback address", "ca", "IP:127.0.0.1"),
    ("untrusted", "localhost", "stranger-ca", "DNS:localhost"),
]


def make(directory, address="127.0.0.1"):
    config = os.path.join(directory, "openssl-req.cnf")
    with open(config, "w") as f:
        f.write(CONFIG)
    old_mask = os.umask(0o077)
    try:
        for name, cn, issuer, san in CERTIFICATES:
            args = ["openssl", "req", "-x509", "-config", config, "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-sha256", "-days", "2", "-subj", "/CN=" + cn,
                    "-keyout", os.path.join(directory, name + ".key"), "-out", os.path.join(directory, name + ".pem")]
            if name == "ip":
                san = "IP:" + address
            env = dict(os.environ, HOSTSIM_SAN=san or "DNS:unused")
            if issuer is None:
                args += ["-extensions", "authority"]
            else:
                args += ["-extensions", "leaf", "-CA", os.path.join(directory, issuer + ".pem"),
                         "-CAkey", os.path.join(directory, issuer + ".key")]
            subprocess.run(args, check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    finally:
        os.umask(old_mask)
        os.unlink(config)


if __name__ == "__main__":
    arguments = sys.argv[1:]
    if (len(arguments) not in (1, 3) or not os.path.isdir(arguments[0])
            or (len(arguments) == 3 and arguments[1] != "--address")):
        sys.stderr.write("usage: make_certificates.py DIRECTORY [--address 127.0.0.N]\n")
        sys.exit(2)
    try:
        make(*arguments[0::2])
    except subprocess.CalledProcessError as e:
        sys.stderr.write("make_certificates: %s\n%s" % (" ".join(e.cmd), e.stderr.decode(errors="replace")))
        sys.exit(1)
