# Prints the records of an STF file one a line, read word by word as 32-bit
# little-endian values: "@offset kind" then the payload.  A text prints in
# quotes, a directive of length 0 as "-" and one of -1 as "x"; a question's
# links print as the offset they point at, checked to be a record start.
import struct
import sys

data = open(sys.argv[1], 'rb').read()
starts = []
at = 0
while at + 8 <= len(data):
    starts.append(at)
    at += 8 + struct.unpack_from('<i', data, at + 4)[0]
if at != len(data):
    sys.exit('trailing bytes at %d' % at)


def word(at):
    return struct.unpack_from('<i', data, at)[0]


for start in starts:
    kind, length = word(start), word(start + 4)
    at = start + 8
    fields = []

    def num():
        global at
        at += 4
        return word(at - 4)

    def text(directive=False):
        global at
        n = num()
        if directive and n <= 0:
            return '-' if n == 0 else 'x'
        t = data[at:at + n - 1]
        if data[at + n - 1] != 0:
            sys.exit('text without its zero byte at %d' % at)
        at += n
        return "'" + t.decode('cp932') + "'"

    def link():
        v = num()
        if v and v not in starts:
            sys.exit('link %d is not a record' % v)
        return '@%d' % v if v else '0'

    if kind in (4, 8):
        fields = [str(num()) for _ in range(length // 4)]
    elif kind in (16, 17):
        fields = ['%d/%d/%d' % (num() >> 16, num(), num()), 'done=%d' % num(), 'class=%d' % num(), text()]
    elif kind in (32, 33, 34):
        fields = ['%d/%d/%d' % (num() >> 16, num(), num()), 'A=' + link(), 'B=' + link(), text(),
                  text(True), text(True)]
    else:
        sys.exit('unknown kind %d at %d' % (kind, start))
    if at != start + 8 + length:
        sys.exit('payload length of the record at %d' % start)
    print('@%d %d %s' % (start, kind, ' '.join(fields)))
