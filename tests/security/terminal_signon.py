"""Drives the terminal_signon helper through a pseudo-terminal as a user would.

    terminal_signon.py <helper> <report file> <signon|eof>

signon: types a user ID and a password and presses OK; eof: ends the input at the first field.
Prints the whole terminal output (as Python's repr) and fails when the password was echoed or an
escape character reached the terminal."""
import os
import pty
import select
import sys
import time

PASSWORD = "Sekr3t!pw"


def main():
    helper, report, mode = sys.argv[1:4]
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(helper, [helper, report, PASSWORD])
    output = bytearray()

    def read_until(marker, timeout=30.0):
        end = time.time() + timeout
        while marker not in output[read_until.mark:]:
            left = end - time.time()
            if left <= 0:
                raise SystemExit("timed out waiting for %r in %r" % (marker, bytes(output)))
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise SystemExit("the helper ended before %r: %r" % (marker, bytes(output)))
                output.extend(chunk)
        read_until.mark = output.index(marker, read_until.mark) + len(marker)

    read_until.mark = 0
    read_until(b"User ID:> ")
    if mode == "signon":
        os.write(fd, b"quser\n")
        read_until(b"Password:> ")
        os.write(fd, PASSWORD.encode() + b"\n")
        read_until(b"Cancel  > ")
        os.write(fd, b"1\n")
        read_until(b"Change password")
        read_until(b"> ")
        os.write(fd, b"1\n")
    else:
        os.write(fd, b"\x04")  # end of input
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        output.extend(chunk)
    _, status = os.waitpid(pid, 0)
    print(repr(bytes(output)))
    if os.WEXITSTATUS(status) != 0:
        raise SystemExit("helper status %d" % status)
    if PASSWORD.encode() in output:
        raise SystemExit("the password was echoed")
    if b"\x1b" in output or b"\x07" in output:
        raise SystemExit("an escape sequence reached the terminal")
    if "\ufffd[2J".encode() not in output:
        raise SystemExit("the host text was not shown")


if __name__ == "__main__":
    main()
