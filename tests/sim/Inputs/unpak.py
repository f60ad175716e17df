# Reads one member of a library-source archive (members of a 12-byte
# big-endian header: magic 0x5A48, stored size, expanded size, name length;
# then the name and the data) and writes it to a file; stored members only.
# Lists the member names with --list.
import struct
import sys

def members(path):
    data = open(path, 'rb').read()
    pos = 0
    while pos < len(data):
        magic, stored, expanded, n = struct.unpack('>HIIH', data[pos:pos + 12])
        if magic != 0x5A48 or stored != expanded:
            sys.exit('%s: bad member at %d' % (path, pos))
        name = data[pos + 12:pos + 12 + n].decode('ascii')
        yield name, data[pos + 12 + n:pos + 12 + n + stored]
        pos += 12 + n + stored

if sys.argv[2] == '--list':
    for name, _ in members(sys.argv[1]):
        print(name)
else:
    for name, body in members(sys.argv[1]):
        if name == sys.argv[2]:
            open(sys.argv[3], 'wb').write(body)
            break
    else:
        sys.exit('%s: no member %s' % (sys.argv[1], sys.argv[2]))
