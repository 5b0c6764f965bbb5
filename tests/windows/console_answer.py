#!/usr/bin/env python3
"""Runs a program on a pseudo-terminal, as on a console, and answers its first
question: waits for "[y/N]", types ANSWER and Enter, and reads on to the end.
Writes what the console showed (cursor show/hide sequences taken out) to
OUTPUT and exits with the program's exit status (124 when it took too long).

usage: console_answer.py ANSWER OUTPUT COMMAND [ARG ...]
"""

import os
import pty
import re
import select
import sys
import time

LIMIT_S = 60


def main(answer, output, command):
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(command[0], command)
    shown = b""
    answered = False
    deadline = time.time() + LIMIT_S
    while time.time() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if not ready:
            continue
        try:
            data = os.read(fd, 4096)
        except OSError:
            break
        if not data:
            break
        shown += data
        if not answered and b"[y/N]" in shown:
            # As a person would: after the prompt has settled. Typed at once,
            # the keys can reach the terminal before the console has put it
            # into raw mode, and Enter arrives as a line feed.
            time.sleep(1)
            os.write(fd, answer.encode() + b"\r")
            answered = True
    else:
        os.kill(pid, 9)
    _, status = os.waitpid(pid, 0)
    with open(output, "wb") as f:
        f.write(re.sub(rb"\x1b\[\?25[lh]", b"", shown))
    if time.time() >= deadline:
        return 124
    return os.waitstatus_to_exitcode(status)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
