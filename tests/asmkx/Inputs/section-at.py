#!/usr/bin/env python3
"""Prints bytes of a section of a 32-bit ELF file: section size, then N bytes in hex at each OFFSET.

usage: section-at.py FILE SECTION N OFFSET...
"""
import struct
import sys

data = open(sys.argv[1], 'rb').read()
order = '<' if data[5] == 1 else '>'
shoff, = struct.unpack_from(order + 'I', data, 32)
shnum, shstrndx = struct.unpack_from(order + 'HH', data, 48)
names = struct.unpack_from(order + 'I', data, shoff + 40 * shstrndx + 16)[0]
for i in range(shnum):
    name, _, _, _, off, size = struct.unpack_from(order + '6I', data, shoff + 40 * i)
    if data[names + name:data.index(0, names + name)].decode() == sys.argv[2]:
        n = int(sys.argv[3])
        print('size', size)
        for at in sys.argv[4:]:
            at = int(at, 0)
            print(hex(at), data[off + at:off + at + n].hex())
