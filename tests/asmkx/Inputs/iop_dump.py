# Prints the $iop section of an object field by field, so a test can check
# every byte without depending on the directory it runs in: string offsets
# are shown with the strings they reach, and the object's own path as <obj>.
import os
import struct
import sys

data = open(sys.argv[1], 'rb').read()
obj_path = os.path.abspath(sys.argv[1])
e = '<' if data[5] == 1 else '>'
shoff, = struct.unpack_from(e + 'I', data, 32)
shnum, shstrndx = struct.unpack_from(e + 'HH', data, 48)
secs = [struct.unpack_from(e + '10I', data, shoff + 40 * i) for i in range(shnum)]
names = secs[shstrndx]
def name_at(off, base):
    end = data.index(b'\0', base + off)
    return data[base + off:end].decode('latin-1')
by_name = {name_at(s[0], names[4]): s for s in secs}
strtab = by_name['.strtab']
iop = by_name['$iop']
p = iop[4]
total, path_off, zero, count = struct.unpack_from(e + 'IIHH', data, p)
path = name_at(path_off, strtab[4])
print('preamble size=%d(%s) path=%s zero=%d sections=%d' % (
    total, 'ok' if total == iop[5] else 'BAD', '<obj>' if path == obj_path else path, zero, count))
q = p + 12
for _ in range(count):
    n, z, size = struct.unpack_from(e + 'III', data, q)
    print('section %s %d size=%d' % (name_at(n, names[4]), z, size))
    q += 12
h = q
magic = data[h:h + 6]
esize, toff, nblocks = struct.unpack_from('>HII', data, h + 6)
print('header %s entry=%d blocks=%d' % (magic.hex(), esize, nblocks))
blocks = []
for i in range(nblocks):
    ff, kind, off, size = struct.unpack_from('>BBII', data, h + toff + 10 * i)
    blocks.append((kind, off, size, ff))
strings = [b for b in blocks if b[0] == 1][0]
sbase = h + strings[1]
def s(off):
    v = name_at(off, sbase)
    return '<obj>' if v == obj_path else repr(v)
for kind, off, size, ff in blocks:
    b = h + off
    print('block %d at=%d size=%s ff=%02x' % (kind, off, size if kind != 1 else '-', ff))
    if kind == 0:
        date = data[b:b + 14].decode()
        z, code, attr = data[b + 14], data[b + 15], data[b + 16]
        pad = data[b + 17:b + 20]
        objp, z2, filen = struct.unpack_from('>III', data, b + 20)
        print('  date=%s %d cpu=%d attr=%d pad=%s path=%s %d file=%s' % (
            'digits' if date.isdigit() else date, z, code, attr, pad.hex(), s(objp), z2,
            s(filen) if filen else 0))
    elif kind == 69:
        for r in range(size // 30):
            o = b + 30 * r
            n, sec, val, z = struct.unpack_from('>IIII', data, o)
            mid = data[o + 16:o + 21].hex()
            local = data[o + 21]
            f, z2 = struct.unpack_from('>II', data, o + 22)
            print('  sym %s %s %d %d %s local=%d %s %d' % (s(n), s(sec), val, z, mid, local, s(f), z2))
    elif kind == 208:
        m, = struct.unpack_from('>I', data, b)
        print('  map %s date=%s' % (s(m), data[b + 4:b + 18].decode()))
    elif kind == 83:
        for r in range(size // 12):
            n, sz, attr = struct.unpack_from('>III', data, b + 12 * r)
            print('  stack %s %d %08x' % (s(n), sz, attr))
    elif kind == 1:
        print('  strings %s' % ' '.join(repr(x.decode('latin-1')) if x.decode('latin-1') != obj_path else '<obj>'
                                         for x in data[b + 1:b + size].split(b'\0')[:-1]))
print('table at end: %s' % ('ok' if h + toff + 10 * nblocks == p + total else 'BAD'))
