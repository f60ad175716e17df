#!/usr/bin/env python3
"""Writes a library file of the linker from relocatable objects, for the linker tests.

usage: mklib.py OUT [option...] MEMBER...
  MEMBER                 an object file; its module name is the file name without
                         directory and extension (NAME=FILE gives another name)
  --system               attribute 1 (system library) instead of 2 (user library)
  --time=N               last-update time of every member (default 0)
  --set=OFF:WIDTH=V      after writing, store V (WIDTH bytes, the library's byte
                         order) at byte OFF; V may be +N to add to the old value
  --truncate=N           keep the first N bytes of the finished file

The layout: a 20-byte header ("RAVL", attribute, processor kind, byte order, 0,
member count, string-table offset, string-table size), one 20-byte directory entry
per member (name-block offset, name-block size, image offset, image size, time), the
string table (a NUL, then per member its name and the names it defines, each with a
NUL) and the member images.  Global definitions other than commons are stored weak.
"""
import os
import struct
import sys

KINDS = {42: lambda f: 1, 46: lambda f: 2, 47: lambda f: 3, 48: lambda f: 4 if f < 16 else 5,
         88: lambda f: 6, 117: lambda f: {1: 8, 2: 9}.get(f, 7), 120: lambda f: {1: 11, 2: 12}.get(f, 10),
         173: lambda f: 13}


def member(name, path):
    image = bytearray(open(path, 'rb').read())
    order = '<' if image[5] == 1 else '>'
    u16 = lambda off: struct.unpack_from(order + 'H', image, off)[0]
    u32 = lambda off: struct.unpack_from(order + 'I', image, off)[0]
    machine, flags = u16(18), u32(36)
    if machine == 173:
        flags &= 0xFF
    kind = KINDS[machine](flags)
    shoff, shnum = u32(32), u16(48)
    names = [name.encode()]
    for i in range(1, shnum):
        sh = shoff + 40 * i
        if u32(sh + 4) != 2:
            continue
        symoff, symsize = u32(sh + 16), u32(sh + 20)
        strsh = shoff + 40 * u32(sh + 24)
        stroff = u32(strsh + 16)
        for k in range(symsize // 16):
            e = symoff + 16 * k
            info, shndx = image[e + 12], u16(e + 14)
            binding = info >> 4
            if binding not in (1, 2) or shndx == 0:
                continue
            if shndx != 0xFFF2 and binding == 1:
                image[e + 12] = (2 << 4) | (info & 0xF)
            at = stroff + u32(e)
            names.append(bytes(image[at:image.index(0, at)]))
        break
    return kind, image[5], b''.join(n + b'\0' for n in names), bytes(image)


def main():
    out = sys.argv[1]
    attribute, stamp, sets, truncate, members = 2, 0, [], None, []
    for arg in sys.argv[2:]:
        if arg == '--system':
            attribute = 1
        elif arg.startswith('--time='):
            stamp = int(arg[7:], 0)
        elif arg.startswith('--set='):
            sets.append(arg[6:])
        elif arg.startswith('--truncate='):
            truncate = int(arg[11:], 0)
        else:
            name, _, path = arg.rpartition('=')
            if not name:
                name = os.path.splitext(os.path.basename(path))[0]
            members.append(member(name, path))
    kind, encoding = members[0][0], members[0][1]
    order = '<' if encoding == 1 else '>'
    count = len(members)
    strings = b'\0' + b''.join(m[2] for m in members)
    data = bytearray(b'RAVL' + bytes([attribute, kind, encoding, 0]))
    data += struct.pack(order + 'III', count, 20 + 20 * count, len(strings))
    name_at, image_at = 1, 20 + 20 * count + len(strings)
    for m in members:
        data += struct.pack(order + 'IIIII', name_at, len(m[2]), image_at, len(m[3]), stamp)
        name_at += len(m[2])
        image_at += len(m[3])
    data += strings
    for m in members:
        data += m[3]
    for edit in sets:
        where, _, value = edit.partition('=')
        off, _, width = where.partition(':')
        off, width = int(off, 0), int(width or '4', 0)
        fmt = order + {1: 'B', 2: 'H', 4: 'I'}[width]
        old = struct.unpack_from(fmt, data, off)[0]
        new = old + int(value[1:], 0) if value.startswith('+') else int(value, 0)
        struct.pack_into(fmt, data, off, new & ((1 << (8 * width)) - 1))
    if truncate is not None:
        data = data[:truncate]
    open(out, 'wb').write(data)


if __name__ == '__main__':
    main()
