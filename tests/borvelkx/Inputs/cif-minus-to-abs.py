"""Recode every unary minus of a unit file's trees as an absolute value.

The C front end writes no absolute-value node, so a test that needs one
writes -e in C and recodes the unit.  The tree section is walked node by
node through the node sizes of the unit format; each chunk record is read
field by field, little-endian.  Prints how many nodes were recoded.
"""
import struct
import sys

MINUS, ABS, TREE = 61, 84, 9
SIZES = [
    8, 4, 12, 4, 8, 8, 8, 4, 4, 4,
    4, 4, 4, 4, 4, 4, 4, 12, 4, 4,
    4, 32, 12, 32, 12, 4, 12, 12, 16, 12,
    12, 12, 12, 12, 12, 16, 16, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12,
    12, 12, 12, 12, 12, 12, 12, 16, 12, 16,
    16, 16, 16, 16, 16, 16, 16, 12, 28, 20,
    20, 16, 4, 4, 12, 4, 12, 8, 8, 4,
    4, 12, 4, 4, 12, 12, 12, 4, 4, 4,
    4, 4, 4, 16, 16, 8, 8, 4, 8, 12,
]


def word(data, at):
    return struct.unpack_from("<I", data, at)[0]


def main(path):
    data = bytearray(open(path, "rb").read())
    count, table = word(data, 12), word(data, 16)
    recoded = 0
    for i in range(count):
        entry = table + 24 * i
        if data[entry] != TREE:
            continue
        chunk = word(data, entry + 8)
        while chunk:
            size, following = word(data, chunk + 4), word(data, chunk + 8)
            at, end = chunk + 24, chunk + 24 + size
            while at < end:
                code = data[at]
                if code >= len(SIZES):
                    sys.exit("node code %d at %d has no size" % (code, at))
                if code == MINUS:
                    data[at] = ABS
                    recoded += 1
                at += SIZES[code]
            chunk = following
    open(path, "wb").write(bytes(data))
    print(recoded)


if __name__ == "__main__":
    main(sys.argv[1])
