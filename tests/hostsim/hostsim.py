#!/usr/bin/env python3
"""A host simulator for the tests: the server mapper, the host servers, and the signon and central
servers, on loopback listeners, answering from the wire formats alone.

    hostsim.py --config FILE [--directory DIR] [--address ADDR] [--time-limit SECONDS] [--mapper-port N]
               [--table-ports]

It writes one JSON line on standard output once its listeners are bound (the ready line) and one JSON
line per event into DIR/transcript.jsonl (DIR defaults to the configuration's directory). It stops on
SIGTERM, at its time limit, or when its parent has gone. See README.md for the configuration keys.
"""
import argparse
import asyncio
import faulthandler
import ipaddress
import json
import os
import signal
import socket
import ssl
import sys
import time

import handlers
import hosttls
from hostconfig import ConfigError, load_config
from hoststate import HostState


class Transcript:
    """JSON lines, flushed per event, written only into the directory given."""

    def __init__(self, directory):
        self.path = os.path.join(directory, "transcript.jsonl")
        fd = os.open(self.path, os.O_WRONLY | os.O_CREAT | os.O_APPEND | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
        self.file = os.fdopen(fd, "a", encoding="utf-8")
        self.start = time.monotonic()
        self.sequence = 0

    def write(self, event, **fields):
        self.sequence += 1
        record = {"seq": self.sequence, "ms": int((time.monotonic() - self.start) * 1000), "event": event}
        record.update(fields)
        self.file.write(json.dumps(record, sort_keys=False) + "\n")
        self.file.flush()

    def close(self):
        self.file.close()


class Simulator:
    def __init__(self, config, transcript):
        self.config = config
        self.transcript = transcript
        self.state = HostState(config)
        self.servers = []
        self.listeners = []
        self.unbound = []
        self.hold_sockets = []
        self.connection_count = 0
        self.stopped = asyncio.Event()
        self.stop_reason = None

    def next_connection_id(self):
        self.connection_count += 1
        return self.connection_count

    def port_of_service_name(self, name):
        for listener in self.listeners:
            if listener.get("serviceName") == name:
                return listener["port"]
        return None

    async def bind(self, spec, serve):
        address, port = spec["address"], spec["port"]
        entry = {"name": spec["name"], "service": spec.get("service"), "address": address, "port": port}
        if "serviceName" in spec:
            entry["serviceName"] = spec["serviceName"]
        try:
            family = socket.AF_INET6 if ipaddress.ip_address(address).version == 6 else socket.AF_INET
            if spec.get("hanging"):
                sock = socket.socket(family, socket.SOCK_STREAM)
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                sock.bind((address, port))
                sock.listen(0)
                entry["port"] = sock.getsockname()[1]
                self.fill_backlog(sock, family, address, entry["port"])
            else:
                server = await asyncio.start_server(serve, host=address, port=port, family=family,
                                                    reuse_address=True, backlog=64)
                self.servers.append(server)
                entry["port"] = server.sockets[0].getsockname()[1]
        except OSError as e:
            entry["reason"] = e.strerror or str(e)
            self.unbound.append(entry)
            return None
        self.listeners.append(entry)
        return entry

    def fill_backlog(self, sock, family, address, port):
        """Connections that nobody accepts until the listener's queue is full, so later SYNs go unanswered."""
        self.hold_sockets.append(sock)
        for _ in range(4):
            filler = socket.socket(family, socket.SOCK_STREAM)
            filler.setblocking(False)
            try:
                filler.connect((address, port))
            except (BlockingIOError, InterruptedError):
                pass
            except OSError:
                filler.close()
                break
            self.hold_sockets.append(filler)

    async def start(self):
        mapper = self.config["mapper"]
        specs = [dict(s) for s in self.config["services"]]
        for spec in specs:
            await self.bind(spec, handlers.serve_function(self, spec))
        if mapper is not None:
            await self.bind(mapper, handlers.serve_function(self, mapper))
        self.transcript.write("start", listeners=self.listeners, unbound=self.unbound)

    def ready_line(self):
        return json.dumps({"ready": True, "pid": os.getpid(), "transcript": self.transcript.path,
                           "listeners": self.listeners, "unbound": self.unbound})

    def stop(self, reason):
        if self.stop_reason is None:
            self.stop_reason = reason
        self.stopped.set()

    async def watch(self, time_limit, parent):
        deadline = time.monotonic() + time_limit if time_limit > 0 else None
        while not self.stopped.is_set():
            if deadline is not None and time.monotonic() >= deadline:
                self.stop("time limit")
                return
            if parent is not None and os.getppid() != parent:
                self.stop("parent gone")
                return
            try:
                await asyncio.wait_for(self.stopped.wait(), 0.2)
            except asyncio.TimeoutError:
                pass

    async def shutdown(self):
        for server in self.servers:
            server.close()
        for sock in self.hold_sockets:
            sock.close()
        for task in [t for t in asyncio.all_tasks() if t is not asyncio.current_task()]:
            task.cancel()
        self.transcript.write("stop", reason=self.stop_reason)


async def run(config, directory):
    transcript = Transcript(directory)
    simulator = Simulator(config, transcript)
    loop = asyncio.get_running_loop()
    loop.add_signal_handler(signal.SIGTERM, simulator.stop, "SIGTERM")
    loop.add_signal_handler(signal.SIGINT, simulator.stop, "SIGINT")
    await simulator.start()
    sys.stdout.write(simulator.ready_line() + "\n")
    sys.stdout.flush()
    parent = os.getppid() if config["watchParent"] and os.getppid() > 1 else None
    await simulator.watch(config["timeLimit"], parent)
    await simulator.shutdown()
    transcript.close()


def main(argv=None):
    parser = argparse.ArgumentParser(description="Host simulator for the tests (loopback only).")
    parser.add_argument("--config", required=True, help="JSON configuration file")
    parser.add_argument("--directory", help="directory of the transcript (default: the configuration's)")
    parser.add_argument("--address", help="loopback address of every listener (overrides the configuration)")
    parser.add_argument("--time-limit", type=float, help="seconds until it stops by itself (0: no limit)")
    parser.add_argument("--table-ports", action="store_true", help="bind the table's ports (a TLS listener its TLS port)")
    parser.add_argument("--mapper-port", type=int, help="port of the server mapper (0: one the system chooses)")
    args = parser.parse_args(argv)
    faulthandler.enable()
    try:
        config = load_config(args.config, address=args.address, time_limit=args.time_limit,
                             table_ports=args.table_ports, mapper_port=args.mapper_port)
        for spec in config["services"]:
            if spec.get("tls"):
                spec["tlsContext"] = hosttls.server_context(spec["tls"])
    except (ConfigError, hosttls.TlsError, ssl.SSLError) as e:
        sys.stderr.write("hostsim: %s\n" % e)
        return 2
    directory = args.directory or os.path.dirname(os.path.abspath(args.config))
    if not os.path.isdir(directory):
        sys.stderr.write("hostsim: the transcript directory %s does not exist\n" % directory)
        return 2
    if config.get("kerberos"):
        os.environ["KRB5_KTNAME"] = config["kerberos"]["keytab"]
    asyncio.run(run(config, directory))
    return 0


if __name__ == "__main__":
    sys.exit(main())
