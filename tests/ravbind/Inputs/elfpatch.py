#!/usr/bin/env python3
"""Writes a damaged copy of a 32-bit ELF object for the linker's bad-input tests.

usage: elfpatch.py IN OUT EDIT...
  hdr:FIELD=V            header field: class data version type machine phoff shoff flags
                         phentsize phnum shnum shstrndx
  sh:SEC:FIELD=V         section header field of section SEC (index or name):
                         name type flags addr offset size link info align entsize
  ph:N:FIELD=V           field of program header N: type offset vaddr paddr filesz
                         memsz flags align
  last:SEC=V             last byte of SEC's contents
  rel:SEC:N:sym=V        symbol index of relocation entry N of SEC
  rel:SEC:N:type=V       relocation type of that entry
  rel:SEC:N:offset=V     place (r_offset) of that entry
  sym:N:FIELD=V          field of symbol N of .symtab: name value size info other shndx
  names:OLD=NEW          every OLD in the section-name table becomes NEW (same length)
  word:SEC:OFF=V         the 4-byte word at offset OFF of SEC's contents
  truncate=N             keep the first N bytes
Values are decimal or 0x hex; a leading + adds to the old value, @SEC takes the
offset of SEC's contents, $SEC the offset of SEC's name in the section-name table
and ^N the offset of symbol N's name; a negative truncate cuts that many bytes off
the end.
"""
import struct
import sys

HDR = {'class': (4, 1), 'data': (5, 1), 'version': (6, 1), 'type': (16, 2), 'machine': (18, 2),
       'phoff': (28, 4), 'shoff': (32, 4), 'flags': (36, 4), 'phentsize': (42, 2), 'phnum': (44, 2),
       'shnum': (48, 2), 'shstrndx': (50, 2)}
SH = ['name', 'type', 'flags', 'addr', 'offset', 'size', 'link', 'info', 'align', 'entsize']
PH = ['type', 'offset', 'vaddr', 'paddr', 'filesz', 'memsz', 'flags', 'align']


def main():
    data = bytearray(open(sys.argv[1], 'rb').read())
    order = '<' if data[5] == 1 else '>'

    def get(off, width):
        return struct.unpack_from(order + {1: 'B', 2: 'H', 4: 'I'}[width], data, off)[0]

    def put(off, width, text):
        old = get(off, width)
        if text.startswith('@'):
            value = get(header(text[1:]) + 16, 4)
        elif text.startswith('$'):
            value = get(header(text[1:]), 4)
        elif text.startswith('^'):
            value = get(get(header('.symtab') + 16, 4) + 16 * int(text[1:]), 4)
        elif text.startswith('+'):
            value = old + int(text[1:], 0)
        else:
            value = int(text, 0)
        struct.pack_into(order + {1: 'B', 2: 'H', 4: 'I'}[width], data, off, value & ((1 << (8 * width)) - 1))

    shoff, shnum, shstrndx = get(32, 4), get(48, 2), get(50, 2)

    def header(sec):
        if sec.isdigit():
            return shoff + 40 * int(sec)
        names = shoff + 40 * shstrndx
        base = get(names + 16, 4)
        for i in range(shnum):
            at = shoff + 40 * i
            start = base + get(at, 4)
            if data[start:data.index(0, start)].decode() == sec:
                return at
        sys.exit('no section ' + sec)

    truncate = None
    for edit in sys.argv[3:]:
        key, value = edit.split('=', 1)
        parts = key.split(':')
        if parts[0] == 'hdr':
            put(HDR[parts[1]][0], HDR[parts[1]][1], value)
        elif parts[0] == 'sh':
            put(header(parts[1]) + 4 * SH.index(parts[2]), 4, value)
        elif parts[0] == 'ph':
            put(get(28, 4) + 32 * int(parts[1]) + 4 * PH.index(parts[2]), 4, value)
        elif parts[0] == 'last':
            at = header(parts[1])
            data[get(at + 16, 4) + get(at + 20, 4) - 1] = int(value, 0)
        elif parts[0] == 'rel':
            at = header(parts[1])
            entry = get(at + 16, 4) + get(at + 36, 4) * int(parts[2])
            if parts[3] == 'offset':
                put(entry, 4, value)
                continue
            info = get(entry + 4, 4)
            if parts[3] == 'type':
                info = (info & ~0xFF) | (int(value, 0) & 0xFF)
            else:
                info = (int(value, 0) << 8) | (info & 0xFF)
            struct.pack_into(order + 'I', data, entry + 4, info)
        elif parts[0] == 'sym':
            entry = get(header('.symtab') + 16, 4) + 16 * int(parts[1])
            off, width = {'name': (0, 4), 'value': (4, 4), 'size': (8, 4), 'info': (12, 1), 'other': (13, 1),
                          'shndx': (14, 2)}[parts[2]]
            put(entry + off, width, value)
        elif parts[0] == 'names':
            old, new = parts[1].encode(), value.encode()
            assert len(old) == len(new)
            at = header(str(shstrndx))
            start, size = get(at + 16, 4), get(at + 20, 4)
            data[start:start + size] = data[start:start + size].replace(old, new)
        elif parts[0] == 'word':
            put(get(header(parts[1]) + 16, 4) + int(parts[2], 0), 4, value)
        elif parts[0] == 'truncate':
            truncate = int(value, 0)
    if truncate is not None:
        data = data[:truncate] if truncate >= 0 else data[:len(data) + truncate]
    open(sys.argv[2], 'wb').write(data)


main()
