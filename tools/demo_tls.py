#!/usr/bin/env python3
"""Prepares a TLS run of the demo host under a temporary HLX_ROOT, as a new user's machine would have it.

    demo_tls.py --root ROOT --address 127.0.0.N --build BUILD --config demo.json --out CONFIG

Into ROOT (which must be the HLX_ROOT of the later run): the certificates of the simulator's TLS
listeners for the address (tests/hostsim/make_certificates.py: a demo authority and a server
certificate for that address) in ROOT/certificates; the build's security toolkit installed into
ROOT/toolkit by its install step (cmake --install of the toolkit component, then the installed
hlxinstall, which records it in ROOT's registry, FIPS mode off); the client's key database, at the place the
client's settings name (hlxverify --key-database), made with the toolkit's own command tool and
trusting the demo authority, its stash beside it. CONFIG is the simulator's configuration: the
given one with every service listener in TLS mode.

The key database's password is made afresh for each run and reaches the command tool on its
standard input only; it is never printed and not kept (the stash holds the database's key). The
exit code is 0, or 1 with the failing step on standard error.
"""
import argparse
import json
import os
import secrets
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "hostsim"))

import make_certificates  # noqa: E402

AUTHORITY_LABEL = "Demo host authority"


class SetupError(Exception):
    pass


def run(command, env, password=None):
    """Runs one step; its standard output. The password, when given, is the first line of its input."""
    try:
        done = subprocess.run(command, env=env, capture_output=True,
                              input=None if password is None else (password + "\n").encode())
    except OSError as e:
        raise SetupError("%s: %s" % (command[0], e))
    if done.returncode != 0:
        output = (done.stdout + done.stderr).decode(errors="replace").strip()
        raise SetupError("%s failed (exit %d): %s" % (" ".join(command), done.returncode, output))
    return done.stdout.decode(errors="replace")


def install_toolkit(root, build, env, cmake="cmake"):
    """The toolkit component of the build staged into ROOT/toolkit, then its install step run there.
    Staging (DESTDIR) copies the files only; the step is hlxinstall's, run with ROOT as HLX_ROOT."""
    toolkit = os.path.join(root, "toolkit")
    run([cmake, "--install", build, "--prefix", "/toolkit", "--component", "toolkit"],
        dict(env, DESTDIR=root))
    # FIPS mode (on by default) needs OpenSSL's FIPS provider, which few systems have: the demo runs
    # with it off.
    run([os.path.join(toolkit, "bin", "hlxinstall"), "-prefix", toolkit, "-fips", "off"], env)
    return toolkit


def key_database_files(program, env):
    """(key database, stash file) that the client's settings name, as hlxverify prints them."""
    files = {}
    for line in run([program, "--key-database"], env).splitlines():
        name, _, value = line.partition(":")
        files[name.strip()] = value.strip()
    if not files.get("Key database") or not files.get("Stash file"):
        raise SetupError("hlxverify --key-database named no key database")
    return files["Key database"], files["Stash file"]


def make_key_database(toolkit, key_database, stash_file, authority, env):
    """A new key database with its stash, trusting the authority, made by the toolkit's command tool."""
    tool = os.path.join(toolkit, "bin", "tsq7cmd")
    os.makedirs(os.path.dirname(key_database), exist_ok=True)
    password = secrets.token_urlsafe(18)
    run([tool, "-keydb", "-create", "-db", key_database, "-pw", "-", "-stash"], env, password)
    run([tool, "-cert", "-add", "-db", key_database, "-pw", "-", "-file", authority, "-label", AUTHORITY_LABEL],
        env, password)
    if not os.path.isfile(stash_file):
        raise SetupError("the command tool wrote no stash file %s" % stash_file)


def tls_config(config_path, certificates, out):
    with open(config_path, encoding="utf-8") as f:
        config = json.load(f)
    config["tls"] = {"certificate": os.path.join(certificates, "ip.pem"),
                     "key": os.path.join(certificates, "ip.key")}
    with open(out, "w", encoding="utf-8") as f:
        json.dump(config, f, indent=2)


def prepare(root, address, build, config_path, out, program=None, cmake="cmake"):
    """Every step above; SetupError names the one that failed."""
    env = dict(os.environ, HLX_ROOT=root)
    env.pop("DESTDIR", None)
    certificates = os.path.join(root, "certificates")
    os.makedirs(certificates, mode=0o700, exist_ok=True)
    try:
        make_certificates.make(certificates, address)
    except subprocess.CalledProcessError as e:
        raise SetupError("%s failed: %s" % (" ".join(e.cmd), e.stderr.decode(errors="replace").strip()))
    toolkit = install_toolkit(root, build, env, cmake)
    key_database, stash_file = key_database_files(program or os.path.join(build, "tools", "hlxverify"), env)
    make_key_database(toolkit, key_database, stash_file, os.path.join(certificates, "ca.pem"), env)
    tls_config(config_path, certificates, out)


def main():
    parser = argparse.ArgumentParser(description="Prepares a TLS run of the demo host.")
    parser.add_argument("--root", required=True)
    parser.add_argument("--address", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        prepare(os.path.abspath(args.root), args.address, os.path.abspath(args.build), args.config, args.out)
    except SetupError as e:
        sys.stderr.write("demo_tls: %s\n" % e)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
