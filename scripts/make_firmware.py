#!/usr/bin/env python3
"""Writes a deterministic Motorola S-record firmware for the QMD-318 demo.

The records cover the addresses the updater writes to the logger, 0x9000 to
0x17FFF, with bytes that vary from address to address, so that a block written
to the wrong place or with a wrong byte shows up when the flash is compared.

usage: make_firmware.py OUTPUT.mot [--seed N] [--window WINDOW.bin]

--window also writes the bytes of 0x9000 to 0x17FFF as they are, what the
logger's flash must hold there after an update: tests compare with it rather
than with the updater's own conversion.
"""

import argparse
import sys

FIRST = 0x9000
END = 0x18000  # one past the last address
RECORD_BYTES = 32


def firmware_bytes(seed):
    # A fixed 32-bit xorshift: the same seed gives the same file everywhere.
    state = (seed * 2654435761 + 1) & 0xFFFFFFFF or 1
    out = bytearray()
    for _ in range(FIRST, END):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out.append(state & 0xFF)
    return bytes(out)


def record(kind, address_bytes, data):
    body = bytes([len(address_bytes) + len(data) + 1]) + address_bytes + data
    checksum = 0xFF - (sum(body) & 0xFF)
    return "S%d%s%02X" % (kind, body.hex().upper(), checksum)


def srecord_lines(data):
    yield record(0, b"\x00\x00", b"QMD-318 demo firmware")
    for offset in range(0, len(data), RECORD_BYTES):
        address = FIRST + offset
        yield record(2, address.to_bytes(3, "big"), data[offset:offset + RECORD_BYTES])
    yield record(8, b"\x00\x00\x00", b"")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output")
    parser.add_argument("--seed", type=int, default=318)
    parser.add_argument("--window")
    args = parser.parse_args(argv)
    data = firmware_bytes(args.seed)
    with open(args.output, "w", newline="\r\n") as f:
        for line in srecord_lines(data):
            f.write(line + "\n")
    if args.window:
        with open(args.window, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
