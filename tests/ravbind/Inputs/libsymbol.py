#!/usr/bin/env python3
"""Writes a copy of a library whose first member's symbol NAME has its
section index set to INDEX.

usage: libsymbol.py IN OUT NAME INDEX
"""
import struct
import sys

data = bytearray(open(sys.argv[1], 'rb').read())
order = '<' if data[6] == 1 else '>'
base = struct.unpack_from(order + 'I', data, 28)[0]
get = lambda fmt, at: struct.unpack_from(order + fmt, data, base + at)[0]
shoff, shnum = get('I', 32), get('H', 48)
name = sys.argv[3].encode() + b'\0'
for k in range(shnum):
    sh = shoff + 40 * k
    if get('I', sh + 4) != 2:
        continue
    strings = get('I', shoff + 40 * get('I', sh + 24) + 16)
    for at in range(get('I', sh + 16), get('I', sh + 16) + get('I', sh + 20), 16):
        if data[base + strings + get('I', at):].startswith(name):
            struct.pack_into(order + 'H', data, base + at + 14, int(sys.argv[4], 16))
open(sys.argv[2], 'wb').write(data)
