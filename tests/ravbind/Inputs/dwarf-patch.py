"""Writes a copy of an ELF object whose first .debug_info unit is changed:
version=N sets its version, length=+N lengthens its unit_length, address=N
sets its address size; line=N, aranges=N and frame=N lengthen the first line
program, address-range set or call-frame record instead, loc=N sets the
expression length of the first location list entry, advance=N sets the
operand of the first line program's last one-byte advance of the address.  Usage: dwarf-patch.py in out change"""
import struct
import sys

data = bytearray(open(sys.argv[1], 'rb').read())
order = '<' if data[5] == 1 else '>'
shoff, = struct.unpack_from(order + 'I', data, 32)
shentsize, shnum, shstrndx = struct.unpack_from(order + 'HHH', data, 46)


def header(i):
    return struct.unpack_from(order + 'IIIIIIIIII', data, shoff + i * shentsize)


names = header(shstrndx)[4]


def section(name):
    for i in range(shnum):
        h = header(i)
        end = data.index(b'\0', names + h[0])
        if data[names + h[0]:end] == name:
            return h[4]
    sys.exit('no ' + name.decode())


what, value = sys.argv[3].split('=')
info = section(b'.debug_info')
if what in ('line', 'aranges', 'frame'):
    at = section(b'.debug_' + what.encode())
    length, = struct.unpack_from(order + 'I', data, at)
    struct.pack_into(order + 'I', data, at, length + int(value))
elif what == 'loc':
    struct.pack_into(order + 'H', data, section(b'.debug_loc') + 8, int(value))
elif what == 'version':
    struct.pack_into(order + 'H', data, info + 4, int(value))
elif what == 'length':
    length, = struct.unpack_from(order + 'I', data, info)
    struct.pack_into(order + 'I', data, info, length + int(value))
elif what == 'advance':
    at = section(b'.debug_line')
    header_length, = struct.unpack_from(order + 'I', data, at + 6)
    base = data[at + 14]
    lengths = data[at + 15:at + 14 + base]
    end = at + 4 + struct.unpack_from(order + 'I', data, at)[0]
    pc = at + 10 + header_length
    last = None

    def uleb(p):
        n = s = 0
        while True:
            b = data[p]
            n |= (b & 0x7f) << s
            s += 7
            p += 1
            if b < 0x80:
                return n, p

    while pc < end:
        op = data[pc]
        if op == 0:
            n, q = uleb(pc + 1)
            pc = q + n
        elif op >= base:
            pc += 1
        else:
            if op == 2 and data[pc + 1] < 0x80:
                last = pc + 1
            pc += 1
            for _ in range(lengths[op - 1]):
                _, pc = uleb(pc)
    if last is None:
        sys.exit('no advance')
    data[last] = int(value)
elif what == 'address':
    data[info + 10] = int(value)
else:
    sys.exit('unknown change ' + what)
open(sys.argv[2], 'wb').write(data)
