"""Prints a profile input file of the linker field by field: the header, the
block table, the time stamp's form and the function block with its calls by
name, so that a test can check what kxsim -callprofile wrote."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
magic, version, encoding, entry, table, count = struct.unpack_from("<4sBBHII", data, 0)
print("magic %s version %d encoding %d entry %d entries %d" % (magic.hex(), version, encoding, entry, count))
blocks = {}
for i in range(count):
    mark, kind, _, at, size = struct.unpack_from("<BBHII", data, table + i * entry)
    print("block %02X kind %d at %d size %d" % (mark, kind, at, size))
    blocks[kind] = (at, size)
names_at, names_size = blocks[1]
def name(off):
    end = data.index(b"\0", names_at + off)
    return data[names_at + off:end].decode()
at, size = blocks[0]
stamp = data[at:at + 14].decode()
print("stamp %s digits, then %s" % ("14" if stamp.isdigit() else "bad", data[at + 14:at + size].hex()))
at, size = blocks[80]
end = at + size
while at < end:
    fname, second, module, addr, stack, fsize, attr, attr2, rtos, calls = struct.unpack_from("<IIIIIIBBHI", data, at)
    print("function %s second %d module %d at %X stack %X attr %d calls %d" % (name(fname), second, module, addr, stack, attr, calls))
    at += 32
    for _ in range(calls):
        cattr, varg, pos, n, caddr, cname, csecond, cmodule = struct.unpack_from("<HHIIIIII", data, at)
        print("  call %s at %X count %d attr %d module %d" % (name(cname), caddr, n, cattr, cmodule))
        at += 28
