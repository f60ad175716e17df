# Checks the section sizes of a listing's statistics against its object: each
# "<KIND> SECTION (<name>): <hex> Byte(s)" line must give the size of the
# object's section of that name (0 where the object has none).  Prints one
# line per section and "sizes agree" when all do.
import re
import struct
import sys


def sizes(path):
    data = open(path, 'rb').read()
    order = '<' if data[5] == 1 else '>'
    shoff, = struct.unpack_from(order + 'I', data, 32)
    shentsize, shnum, shstrndx = struct.unpack_from(order + 'HHH', data, 46)
    heads = [struct.unpack_from(order + 'IIIIIIIIII', data, shoff + i * shentsize) for i in range(shnum)]
    strtab = heads[shstrndx]
    names = data[strtab[4]:strtab[4] + strtab[5]]
    return {names[h[0]:names.index(b'\0', h[0])].decode(): h[5] for h in heads}


listing, obj = sys.argv[1:3]
have = sizes(obj)
bad = 0
for line in open(listing, encoding='latin-1'):
    m = re.match(r'\s*\w+\s+SECTION \((.*)\):\s+([0-9A-F]+) Byte\(s\)', line)
    if m:
        name, size = m.group(1), int(m.group(2), 16)
        ok = size == have.get(name, 0)
        bad += not ok
        print('%s %s %d%s' % ('same' if ok else 'DIFFERENT', name, size, '' if ok else ' (object %d)' % have.get(name, 0)))
print('sizes agree' if not bad else 'sizes differ')
