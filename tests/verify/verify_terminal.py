#!/usr/bin/env python3
"""The verify program on a pseudo-terminal with no password given: the library's own signon prompt
(HLX_UI_HOST=terminal) asks on the terminal with the echo off, the typed password never shows, and
the verification goes on to its summary.

    verify_terminal.py --program build/tools/hlxverify --tables build/nltables
"""
import os
import pty
import select
import shutil
import signal
import sys
import tempfile
import termios
import time

import verify_support as support


def read_until(fd, wanted, seconds, seen):
    deadline = time.monotonic() + seconds
    while not any(w in seen[0] for w in wanted):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return False
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            return False
        if not chunk:
            return False
        seen[0] += chunk.decode(errors="replace")
    return True


def main():
    args = support.arguments()

    root = support.make_root(args.tables)
    work = tempfile.mkdtemp(prefix="hlxverify-tty-")
    address = support.own_address(7)
    simulator = directory = None
    problems = []
    seen = [""]
    try:
        simulator, _, directory = support.session.start_simulator(support.demo_config(work), address)
        password = support.session.password_of(support.DEMO, "DEMO")
        env = dict(support.program_environment(root), HLX_UI_HOST="terminal")
        pid, master = pty.fork()
        if pid == 0:
            os.execve(args.program, [args.program, address, "--user", "DEMO", "--timeout", "10"], env)
        # The dialog proposes the user ID given (an empty answer keeps it), then asks the password.
        if not read_until(master, ["[DEMO]> "], 30, seen):
            problems.append("no user ID field proposing DEMO")
        os.write(master, b"\r")
        if not read_until(master, ["Password:> "], 30, seen):
            problems.append("no password prompt")
        else:
            time.sleep(0.2)  # the prompt is written once the echo is off
            if termios.tcgetattr(master)[3] & termios.ECHO:
                problems.append("the echo is on at the password prompt")
            before = len(seen[0])
            os.write(master, (password + "\r").encode())
            if not read_until(master, ["[1] OK"], 30, seen):
                problems.append("no OK button after the password")
            os.write(master, b"1\r")
            if not read_until(master, ["HLX1062", "HLX1015", "HLX1016"], 60, seen):
                problems.append("no summary after the password")
            if password in seen[0][before:]:
                problems.append("the typed password was echoed")
        read_until(master, ["\0"], 5, seen)  # the rest, until the program ends
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == 0:
            time.sleep(1)
            done, status = os.waitpid(pid, os.WNOHANG)
        if done == 0:
            os.kill(pid, signal.SIGKILL)
            _, status = os.waitpid(pid, 0)
            problems.append("the program did not end")
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            problems.append("exit %d, expected 0" % code)
        os.close(master)
    finally:
        support.session.stop_simulator(simulator, directory)
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(root, ignore_errors=True)
    print("%s: the signon prompt on a terminal" % ("FAILED" if problems else "ok"))
    if problems:
        print("  " + "; ".join(problems))
        print("  | " + seen[0].replace("\n", "\n  | "))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
