#!/usr/bin/env python3
"""Prints the function and call-list records of a stack information file.

usage: snirecords.py FILE
  function NAME module MODULE address A stack S calls N
    call SEQ attribute A address A to NAME module MODULE
  called NAME module MODULE address A
    from SEQ stack S
Numbers are hex; names come from the name table.
"""
import struct
import sys


def main():
    data = open(sys.argv[1], 'rb').read()
    u32 = lambda at: struct.unpack_from('<I', data, at)[0]
    u16 = lambda at: struct.unpack_from('<H', data, at)[0]
    table, count = u32(8), u32(12)
    blocks = {}
    for i in range(count):
        at = table + 12 * i
        blocks[data[at + 1]] = (u32(at + 4), u32(at + 8))
    names, size = blocks[1]
    name = lambda off: data[names + off:data.index(b'\0', names + off)].decode() if off < size else '?'
    at, size = blocks[80]
    end = at + size
    while at < end:
        calls = u32(at + 28)
        print('function %s module %s address %x stack %x calls %d' %
              (name(u32(at)), name(u32(at + 8)), u32(at + 12), u32(at + 16), calls))
        for k in range(calls):
            c = at + 32 + 28 * k
            print('  call %d attribute %x address %x to %s module %s' %
                  (u32(c + 4), u16(c), u32(c + 12), name(u32(c + 16)), name(u32(c + 24))))
        at += 32 + 28 * calls
    at, size = blocks[85]
    end = at + size
    while at < end:
        n = u32(at + 12)
        print('called %s module %s address %x' % (name(u32(at)), name(u32(at + 4)), u32(at + 8)))
        for k in range(n):
            print('  from %d stack %x' % (u32(at + 16 + 8 * k), u32(at + 20 + 8 * k)))
        at += 16 + 8 * n


main()
