"""Writes a copy of an object with bytes of its P section changed:
flip.py in out offset:xor[:expected]...  (offsets into P; a byte that is not
the expected one stops the run, so that a changed compiler shows here)."""
import sys

data = bytearray(open(sys.argv[1], 'rb').read())
# the section headers of the ELF file, little-endian 32-bit
shoff = int.from_bytes(data[0x20:0x24], 'little')
shentsize = int.from_bytes(data[0x2E:0x30], 'little')
shnum = int.from_bytes(data[0x30:0x32], 'little')
shstrndx = int.from_bytes(data[0x32:0x34], 'little')


def header(i):
    h = data[shoff + i * shentsize:shoff + (i + 1) * shentsize]
    return [int.from_bytes(h[k:k + 4], 'little') for k in range(0, 40, 4)]


names = header(shstrndx)[4]
for i in range(shnum):
    h = header(i)
    name = data[names + h[0]:data.index(0, names + h[0])].decode()
    if name == 'P':
        base = h[4]
        break
else:
    sys.exit('no section P')
for change in sys.argv[3:]:
    parts = [int(x, 16) for x in change.split(':')]
    at = base + parts[0]
    if len(parts) > 2 and data[at] != parts[2]:
        sys.exit('byte %x of P is %02x, not %02x' % (parts[0], data[at], parts[2]))
    data[at] ^= parts[1]
open(sys.argv[2], 'wb').write(data)
