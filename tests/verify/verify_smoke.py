#!/usr/bin/env python3
"""The verify program against the host simulator, started as the run command starts it: a table of
cases, each with its exit status and what its output must show.

    verify_smoke.py --program build/tools/hlxverify --tables build/nltables --build build
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import verify_support as support

import demo_tls  # noqa: E402  (tools/, on the path through verify_support)


def leave_out(*services):
    def change(config):
        config["services"] = [s for s in config["services"] if s["service"] not in services]
    return change


def hold(service):
    def change(config):
        for s in config["services"]:
            if s["service"] == service:
                s["hold"] = True
    return change


# name, configuration change (None: no simulator), password ("demo": demo.json's; None: none given),
# exit, texts. "Ctrl-C" sends SIGINT once the second service's line is out; the third service's
# listener accepts and never answers, so the verification is still on it. "over TLS" is the run
# command's --tls: its own root with the build's toolkit installed, a key database trusting the demo
# authority, every listener in TLS mode with a certificate for the test's address.
CASES = [
    ("every service answers", lambda c: None, "demo", 0, ["[9/9] ok", "HLX1062"]),
    ("over TLS", lambda c: None, "demo", 0, ["Secure sockets: on (key database ", "[9/9] ok", "HLX1062"]),
    ("two services left out", leave_out(4, 13), "demo", 1, ["[4/9] failed", "[9/9] failed", "HLX1015"]),
    ("a wrong password", lambda c: None, "Wrong2024", 3, ["HLX1401", "The password is wrong"]),
    ("no password and no terminal", lambda c: None, None, 3, ["HLX1401", "use --password-stdin"]),
    ("no simulator listening", None, "demo", 3, ["port 449"]),
    ("Ctrl-C", hold(3), "demo", 130, ["[2/9] ok", "HLX1017"]),
]


def run_program(command, password, env, interrupt):
    """(exit status, output); with `interrupt`, SIGINT from the second service's line on."""
    child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             env=env, bufsize=0)
    child.stdin.write(b"" if password is None else (password + "\n").encode())
    child.stdin.close()
    output = b""
    deadline = time.monotonic() + 120
    for line in iter(child.stdout.readline, b""):
        output += line
        # Again on a later line: a Ctrl-C in the instant a connect starts may be taken by it.
        if interrupt and b"[2/9]" in output and line.startswith(b"["):
            child.send_signal(signal.SIGINT)
        if time.monotonic() > deadline:
            child.kill()
    return child.wait(), output.decode(errors="replace")


def tls_handshakes(directory):
    """The results of the simulator's TLS handshakes and the listeners of its service connections."""
    results, listeners = [], []
    with open(os.path.join(directory, "transcript.jsonl"), encoding="utf-8") as f:
        for line in f:
            event = json.loads(line)
            if event.get("event") == "tls":
                results.append(event.get("result"))
            elif event.get("event") == "open" and event.get("service"):
                listeners.append(event.get("listener", ""))
    return results, listeners


def run_case(program, shared_root, work, address, case, build):
    name, change, password, expected, texts = case
    simulator = directory = None
    tls = name == "over TLS"
    problems = []
    config = support.demo_config(work, change)
    if password == "demo":
        password = support.session.password_of(support.DEMO, "DEMO")
    root = shared_root
    if tls:
        if build is None:
            return ["no --build given: the TLS case installs the build's toolkit"], ""
        root = tempfile.mkdtemp(prefix="hlxverify-tls-")
        shutil.copytree(os.path.join(shared_root, "install"), os.path.join(root, "install"))
    try:
        if tls:
            config = os.path.join(work, "host-tls.json")
            try:
                demo_tls.prepare(root, address, build, support.DEMO, config, program)
            except demo_tls.SetupError as e:
                return ["the TLS set-up failed: %s" % e], ""
        if change is not None:
            simulator, _, directory = support.session.start_simulator(config, address)
        command = [program, address, "--user", "DEMO", "--timeout", "5"] + (["--tls"] if tls else [])
        if password is not None:
            command.append("--password-stdin")
        # Freed memory is overwritten, so that a use of it (at exit, say) ends the program rather than
        # passing by chance.
        env = dict(support.program_environment(root), GLIBC_TUNABLES="glibc.malloc.perturb=165")
        returncode, output = run_program(command, password, env, name == "Ctrl-C")
        if tls:
            results, listeners = tls_handshakes(directory)
            if not results or any(r != "ok" for r in results):
                problems.append("TLS handshakes %s, expected each ok" % results)
            if not listeners or any(not l.endswith("-tls") for l in listeners):
                problems.append("service connections on %s, expected TLS listeners only" % listeners)
    finally:
        support.session.stop_simulator(simulator, directory)
        if tls:
            shutil.rmtree(root, ignore_errors=True)
    if returncode != expected:
        problems.append("exit %d, expected %d" % (returncode, expected))
    for text in texts + ([address] if name == "no simulator listening" else []):
        if text not in output:
            problems.append("no %r in the output" % text)
    if password is not None and password in output:
        problems.append("the password appears in the output")
    if expected == 0:
        lines = [line for line in output.splitlines() if line.startswith("[")]
        if len(lines) != 9 or any(line.split()[1] != "ok" for line in lines):
            problems.append("%d service lines, expected 9, each ok" % len(lines))
    return problems, output


def main():
    args = support.arguments()

    failures = 0
    help_run = subprocess.run([args.program, "--help"], capture_output=True, text=True)
    help_ok = help_run.returncode == 0 and "usage: hlxverify" in help_run.stdout and "130 cancelled" in help_run.stdout
    print("%s: --help" % ("ok" if help_ok else "FAILED"))
    failures += 0 if help_ok else 1

    root = support.make_root(args.tables)
    work = tempfile.mkdtemp(prefix="hlxverify-case-")
    try:
        for index, case in enumerate(CASES):
            problems, output = run_case(args.program, root, work, support.own_address(index), case, args.build)
            print("%s: %s" % ("FAILED" if problems else "ok", case[0]))
            if problems:
                failures += 1
                print("  " + "; ".join(problems))
                print("  | " + output.replace("\n", "\n  | "))
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(root, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
