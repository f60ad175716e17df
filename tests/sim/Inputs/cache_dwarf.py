# Checks that the debugging information of an absolute module names each
# given function where its symbol lies: per function one line, "<name> at
# <address>: entry, rows and frame follow", or what does not follow (the
# subprogram's low and high pc against the symbol's value and size, a line
# row at its start, the frame's range, and "rows back" where a row of a line
# sequence inside it lies in front of the row listed before it); then a line
# for each sequence holding their rows that does not end where one of them
# ends.
# python3 cache_dwarf.py <module> <function>...
# With --ranges, reads llvm-dwarfdump --debug-loc of the module on standard
# input and prints per function how many location ranges lie inside it and
# whether the last of them ends at its end.  With --aranges, reads
# llvm-dwarfdump --debug-aranges of the module on standard input and prints
# per function whether it lies inside the address ranges of one unit only,
# with no range of a unit reaching across its edges.
import re
import subprocess
import sys


def symbols(path):
    m = open(path, 'rb').read()
    order = 'little' if m[5] == 1 else 'big'
    u = lambda at, n: int.from_bytes(m[at:at + n], order)
    shoff, size, count = u(32, 4), u(46, 2), u(48, 2)
    heads = [shoff + i * size for i in range(count)]
    out = {}
    for h in heads:
        if u(h + 4, 4) != 2:  # the symbol table
            continue
        strings = u(heads[u(h + 24, 4)] + 16, 4)
        for at in range(u(h + 16, 4), u(h + 16, 4) + u(h + 20, 4), 16):
            name = strings + u(at, 4)
            out[m[name:m.index(b'\0', name)].decode()] = (u(at + 4, 4), u(at + 8, 4))
    return out


def dump(path, what):
    return subprocess.run(['llvm-dwarfdump', what, path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          universal_newlines=True).stdout


ranges_only = sys.argv[1] in ('--ranges', '--aranges')
module, names = sys.argv[2 if ranges_only else 1], sys.argv[3 if ranges_only else 2:]
syms = symbols(module)
if sys.argv[1] == '--aranges':
    units = []
    for line in sys.stdin:
        if 'Address Range Header' in line:
            units.append([])
        r = re.match(r'\[(0x[0-9a-f]+), (0x[0-9a-f]+)\)', line)
        if r and units:
            units[-1].append((int(r.group(1), 16), int(r.group(2), 16)))
    for f in names:
        value, size = syms['_' + f]
        holders = [u for u in units if any(a <= value and value + size <= b for a, b in u)]
        across = [(a, b) for u in units for a, b in u if a < value + size and b > value and not (a <= value and value + size <= b)]
        print('%s: %s' % (f, 'inside the ranges of one unit' if len(holders) == 1 and not across else
                          'IN THE RANGES OF %d UNITS, %d ACROSS ITS EDGES' % (len(holders), len(across))))
    sys.exit(0)
if ranges_only:
    spans = [(int(a, 16), int(b, 16)) for a, b in re.findall(r'\((0x[0-9a-f]+), (0x[0-9a-f]+)\)', sys.stdin.read())]
    for f in names:
        value, size = syms['_' + f]
        inside = [s for s in spans if value <= s[0] <= s[1] <= value + size]
        outside = [s for s in spans if s[0] < value + size and s[1] > value and s not in inside]
        last = max((s[1] for s in inside), default=None)
        print('%s: %d location ranges inside it, %s%s' % (
            f, len(inside), 'the last ending at its end' if last == value + size else 'the last ending elsewhere',
            ', %d ACROSS ITS EDGES' % len(outside) if outside else ''))
    sys.exit(0)
ranges, name = {}, None
for line in dump(module, '--debug-info').splitlines():
    if 'DW_TAG_' in line:
        name = None
    n = re.search(r'DW_AT_name\s+\("([^"]*)"\)', line)
    if n:
        name = n.group(1)
    pc = re.search(r'DW_AT_(low|high)_pc\s+\((0x[0-9a-f]+)\)', line)
    if pc and name:
        ranges.setdefault(name, {})[pc.group(1)] = int(pc.group(2), 16)
rows, back, previous, sequence, ends = set(), set(), None, [], []
for r in dump(module, '--debug-line').splitlines():
    if not r.startswith('0x'):
        continue
    at = int(r.split()[0], 16)
    rows.add(at)
    if previous is not None and at < previous:
        back.add(at)
    previous = None if 'end_sequence' in r else at
    sequence.append(at)
    if 'end_sequence' in r:
        ends.append((sequence[:-1], at))
        sequence = []
frames = {(int(a, 16), int(b, 16)) for a, b in re.findall(r'pc=([0-9a-f]+)\.\.\.([0-9a-f]+)', dump(module, '--debug-frame'))}
for f in names:
    value, size = syms['_' + f]
    r = ranges.get(f, {})
    wrong = []
    if r.get('low') != value or r.get('high') != value + size:
        wrong.append('entry %s..%s' % (hex(r.get('low', 0)), hex(r.get('high', 0))))
    if value not in rows:
        wrong.append('no row')
    if (value, value + size) not in frames:
        wrong.append('no frame')
    if any(value <= at < value + size for at in back):
        wrong.append('rows back')
    print('%s at %s: %s' % (f, hex(value), ', '.join(wrong) + ' DO NOT FOLLOW' if wrong else
                            'entry, rows and frame follow'))
# A sequence that holds the rows of the given functions ends where one of
# them ends.
starts = {syms['_' + f][0] for f in names}
stops = {syms['_' + f][0] + syms['_' + f][1] for f in names}
for held, end in ends:
    if starts & set(held) and end not in stops:
        print('sequence ending at %s: NOT at the end of a function' % hex(end))
