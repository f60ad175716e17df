#!/usr/bin/env python3
"""Recomputes the CRC that a link stored in an S-record file, from the file's own
bytes, with host code that shares nothing with the linker.

usage: crccheck.py FILE KIND FIELD START-END [FILL]
KIND is ccitt (CRC-16/GENIBUS: the CCITT polynomial from 0xFFFF, complemented; the
host's binascii.crc_hqx) or 16 (CRC-16/ARC: reflected 0x8005 from 0).  Addresses
the file does not hold are fed as FILL (hexadecimal, default FF), as between
sections.  Prints "stored XXXX computed YYYY" and exits 1 when they differ.
"""
import binascii
import sys


def image(path):
    data = {}
    for line in open(path):
        line = line.strip()
        if line[:2] not in ('S1', 'S2', 'S3'):
            continue
        width = {'S1': 2, 'S2': 3, 'S3': 4}[line[:2]]
        raw = bytes.fromhex(line[2:])
        address = int.from_bytes(raw[1:1 + width], 'big')
        for i, b in enumerate(raw[1 + width:-1]):
            data[address + i] = b
    return data


def arc(data):
    c = 0
    for b in data:
        c ^= b
        for _ in range(8):
            c = (c >> 1) ^ 0xA001 if c & 1 else c >> 1
    return c


def main():
    path, kind, field, span = sys.argv[1:5]
    fill = int(sys.argv[5], 16) if len(sys.argv) > 5 else 0xFF
    start, end = (int(x, 16) for x in span.split('-'))
    at = int(field, 16)
    data = image(path)
    fed = bytes(data.get(a, fill) for a in range(start, end + 1))
    computed = binascii.crc_hqx(fed, 0xFFFF) ^ 0xFFFF if kind == 'ccitt' else arc(fed)
    stored = (data[at] << 8) | data[at + 1]
    print('stored %04X computed %04X' % (stored, computed))
    return 0 if stored == computed else 1


if __name__ == '__main__':
    sys.exit(main())
