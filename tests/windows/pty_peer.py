#!/usr/bin/env python3
"""Echo peers for the Windows suites: each LINK becomes a symlink to a new
pseudo-terminal whose far end sends back every byte it receives.

Both ends are raw, and the peer holds the slave open itself, so the master
sees no hang-up between the client's opens. Runs until SIGTERM.

usage: pty_peer.py LINK [LINK ...]
"""

import os
import select
import signal
import sys
import tty


def main(links):
    masters = []
    for link in links:
        master, slave = os.openpty()
        tty.setraw(master)
        tty.setraw(slave)
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(os.ttyname(slave), link)
        masters.append((master, slave))
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("ready", flush=True)
    while True:
        ready, _, _ = select.select([m for m, _ in masters], [], [])
        for master in ready:
            data = os.read(master, 4096)
            if data:
                os.write(master, data)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
