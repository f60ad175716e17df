"""Checks a stack information file (.sni) against the compiler's assembly.

usage: sni_check.py FILE.sni UNIT.src...
       sni_check.py --list FILE.sni

The file is read as its format says (magic 0x7F 'S' 'N' 'I', little-endian
numbers, a table of six blocks); every function that a unit's assembly gives
a .STACK size must have a function record of that name with that stack size.
Prints one line per function checked and exits 1 on the first difference or
on a file that does not read as the format says.  With --list it prints the
function records, name and stack size, in file order."""
import re
import struct
import sys


def fail(text):
    print('SNI BAD ' + text)
    sys.exit(1)


def read(path):
    data = open(path, 'rb').read()
    if len(data) < 16 or data[:4] != b'\x7fSNI' or data[4] != 2:
        fail('header')
    entry, table, count = struct.unpack_from('<HII', data, 6)
    if entry != 12 or count != 6 or table + 72 != len(data):
        fail('block table at %#x of %d entries' % (table, count))
    blocks = {}
    for i in range(count):
        mark, kind, _, offset, size = struct.unpack_from('<BBHII', data, table + 12 * i)
        if mark != 0xFF or offset + size > table:
            fail('block entry %d' % i)
        blocks[kind] = data[offset:offset + size]
    if [k for k in blocks] != [0, 2, 80, 85, 66, 1] or len(blocks[0]) != 20 or not blocks[0][:14].isdigit():
        fail('blocks %s' % list(blocks))
    names = blocks[1]
    if len(names) % 4 or names[:1] != b'\0':
        fail('name block')

    def name(at):
        if at >= len(names):
            fail('name offset %#x' % at)
        return names[at:names.index(b'\0', at)].decode('latin-1')

    functions = {}
    code = blocks[80]
    at = 0
    while at < len(code):
        if at + 32 > len(code):
            fail('function record at %#x' % at)
        nm, _, module, address, stack, size, attr, attr2, rtos, calls = struct.unpack_from('<IIIIIIBBHI', code, at)
        functions[name(nm)] = stack
        at += 32 + 28 * calls
    if at != len(code):
        fail('call records past the block')
    return functions


def main():
    if sys.argv[1] == '--list':
        for name, stack in read(sys.argv[2]).items():
            print('SNI %s %#x' % (name, stack))
        return
    functions = read(sys.argv[1])
    checked = 0
    for path in sys.argv[2:]:
        for m in re.finditer(r'^\s+\.STACK\s+(\S+)=(\d+)', open(path, encoding='latin-1').read(), re.M):
            want = int(m.group(2))
            got = functions.get(m.group(1))
            if got != want:
                fail('%s: stack %s, the compiler says %d' % (m.group(1), got, want))
            print('SNI %s %d' % (m.group(1), want))
            checked += 1
    if not checked:
        fail('no .STACK in the units')
    print('SNI OK %d functions' % checked)


main()
