#!/usr/bin/env python3
"""Runs one command beside the host simulator (tests/hostsim) on a loopback address of its own.

    host_simulator_session.py --config FILE --address 127.0.0.N [--password-of USER] [--loopback-up]
                              [--python PYTHON] -- COMMAND [ARG...]

Starts the simulator with the configuration on the address, waits for its ready line, checks that
its server mapper holds port 449 there, runs the command, then stops the simulator by its pid (on
every way out: the command's end, a failure, SIGINT, SIGTERM) and removes its transcript directory.
Exits with the command's status (128 + n when a signal n ended it); 4 when the simulator could not
be had. --password-of hands the password of that user of the configuration to the command's
standard input (one line), so that it never appears in an argument list. --loopback-up brings the
loopback interface up first (a fresh network namespace has it down).

The module's functions serve the smoke test too: start_simulator(), stop_simulator(),
loopback_up(), password_of().
"""
import argparse
import fcntl
import json
import os
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SIMULATOR = os.path.join(HERE, "..", "tests", "hostsim", "hostsim.py")
MAPPER_PORT = 449
READY_SECONDS = 20


class SimulatorError(Exception):
    pass


def loopback_up():
    """Sets IFF_UP on lo (SIOCGIFFLAGS / SIOCSIFFLAGS), as `ip link set lo up` does."""
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14s", b"lo", 0, b"")
        flags = struct.unpack("16sH14s", fcntl.ioctl(s, siocgifflags, request))[1]
        fcntl.ioctl(s, siocsifflags, struct.pack("16sH14s", b"lo", flags | iff_up, b""))


def password_of(config_path, user):
    with open(config_path, encoding="utf-8") as f:
        config = json.load(f)
    for entry in config.get("users", []):
        if entry.get("user", "").upper() == user.upper():
            return entry.get("password", "")
    raise SimulatorError("the configuration %s has no user %s" % (config_path, user))


def port_hint():
    return ("port %d (the server mapper's) needs root or a network namespace here: run as root, or lower "
            "net.ipv4.ip_unprivileged_port_start to %d (sysctl -w net.ipv4.ip_unprivileged_port_start=%d)"
            % (MAPPER_PORT, MAPPER_PORT, MAPPER_PORT))


def start_simulator(config_path, address, python=sys.executable):
    """Starts the simulator; (process, ready line as a dict, transcript directory). The process is
    stopped and the directory removed before SimulatorError is raised."""
    directory = tempfile.mkdtemp(prefix="hlxsim-")
    process = subprocess.Popen([python, SIMULATOR, "--config", config_path, "--directory", directory,
                                "--address", address],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        line = b""
        deadline = time.monotonic() + READY_SECONDS
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([process.stdout], [], [], left)[0]:
                raise SimulatorError("the host simulator reported no ports within %d s" % READY_SECONDS)
            chunk = os.read(process.stdout.fileno(), 65536)
            if not chunk:
                process.wait(5)
                raise SimulatorError("the host simulator ended (status %s): %s"
                                     % (process.returncode, process.stderr.read().decode(errors="replace").strip()))
            line += chunk
        ready = json.loads(line.decode())
        for entry in ready.get("unbound", []):
            if entry.get("name") == "mapper":
                raise SimulatorError("the host simulator could not bind %s port %s: %s; %s"
                                     % (address, entry.get("port"), entry.get("reason"), port_hint()))
        return process, ready, directory
    except BaseException:
        stop_simulator(process, directory)
        raise


def stop_simulator(process, directory=None):
    """SIGTERM to the simulator's pid, SIGKILL after 5 s; the transcript directory removed."""
    if process is not None and process.poll() is None:
        try:
            os.kill(process.pid, signal.SIGTERM)
            process.wait(5)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()
        except ProcessLookupError:
            pass
    if process is not None:
        for stream in (process.stdout, process.stderr):
            if stream is not None:
                stream.close()
    if directory:
        shutil.rmtree(directory, ignore_errors=True)


def status_of(returncode):
    return 128 - returncode if returncode < 0 else returncode


def main(argv=None):
    parser = argparse.ArgumentParser(description="Runs a command beside the host simulator.")
    parser.add_argument("--config", required=True)
    parser.add_argument("--address", required=True)
    parser.add_argument("--password-of")
    parser.add_argument("--loopback-up", action="store_true")
    parser.add_argument("--python", default=sys.executable)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")

    # SIGTERM ends the session as SIGINT does; both reach the finally below.
    def terminate(signum, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, terminate)

    simulator = directory = child = None
    try:
        if args.loopback_up:
            loopback_up()
        password = password_of(args.config, args.password_of) if args.password_of else None
        simulator, ready, directory = start_simulator(args.config, args.address, args.python)
        child = subprocess.Popen(command, stdin=subprocess.PIPE if password is not None else None)
        if password is not None:
            try:
                child.stdin.write(password.encode() + b"\n")
                child.stdin.close()
            except BrokenPipeError:
                pass
            password = None
        while True:
            try:
                return status_of(child.wait())
            except KeyboardInterrupt:
                # Ctrl-C reaches the command too (same process group): it cancels and ends by itself.
                if child.poll() is None:
                    child.send_signal(signal.SIGINT)
    except SimulatorError as e:
        sys.stderr.write("host simulator: %s\n" % e)
        return 4
    except KeyboardInterrupt:
        return 130
    finally:
        if child is not None and child.poll() is None:
            child.terminate()
            try:
                child.wait(5)
            except subprocess.TimeoutExpired:
                child.kill()
        stop_simulator(simulator, directory)


if __name__ == "__main__":
    sys.exit(main())
