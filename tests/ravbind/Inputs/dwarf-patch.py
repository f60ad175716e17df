"""Writes a copy of an ELF object whose first .debug_info unit is changed:
version=N sets its version, length=+N lengthens its unit_length, address=N
sets its address size; line=N, aranges=N and frame=N lengthen the first line
program, address-range set or call-frame record instead, loc=N sets the
expression length of the first location list entry.  Usage: dwarf-patch.py in out change"""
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
elif what == 'address':
    data[info + 10] = int(value)
else:
    sys.exit('unknown change ' + what)
open(sys.argv[2], 'wb').write(data)
