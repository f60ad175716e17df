#!/usr/bin/env python3
"""Writes the loadable bytes of an absolute ELF file as a memory image, for the
converter tests: every PT_LOAD segment's file bytes at their address, from BASE up to
the end of the last segment, holes zero.

usage: elfimage.py IN.abs BASE OUT.bin
"""
import struct
import sys


def main():
    data = open(sys.argv[1], 'rb').read()
    base = int(sys.argv[2], 0)
    order = '<' if data[5] == 1 else '>'
    phoff, = struct.unpack_from(order + 'I', data, 28)
    phentsize, phnum = struct.unpack_from(order + 'HH', data, 42)
    segments = []
    for i in range(phnum):
        p_type, offset, _vaddr, paddr, filesz = struct.unpack_from(order + 'IIIII', data, phoff + i * phentsize)
        if p_type == 1 and filesz:
            segments.append((paddr, data[offset:offset + filesz]))
    end = max(a + len(b) for a, b in segments)
    image = bytearray(end - base)
    for address, contents in segments:
        image[address - base:address - base + len(contents)] = contents
    open(sys.argv[3], 'wb').write(bytes(image))


main()
