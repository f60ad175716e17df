#!/usr/bin/env python3
"""Checks the debugging information of a linked module against its symbol table.

usage: dwarf-symbols.py MODULE

For every function symbol with a size (readelf -s): the subprogram entry of the
same address spans exactly [value, value + size), the frame description that
starts there covers the same range, and a line row starts at the value.  Every
subprogram entry and every frame description starts at a function symbol, and
no line row lies in the fill between two functions.  An edit of the link-time
optimizer that moves code must move all four alike.  Prints one line per
function checked and one per fault; exits 1 on a fault.
"""
import re
import subprocess
import sys


def run(*args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True,
                          universal_newlines=True).stdout


def main():
    module = sys.argv[1]
    functions = {}
    for line in run('readelf', '-sW', module).splitlines():
        f = line.split()
        if len(f) >= 8 and f[3] == 'FUNC' and int(f[2]) > 0:
            functions[int(f[1], 16)] = (int(f[2]), f[7])
    info = run('llvm-dwarfdump', '--debug-info', module)
    dies = []
    for block in re.split(r'\n(?=0x[0-9a-f]+: +DW_TAG)', info):
        if 'DW_TAG_subprogram' not in block.split('\n')[0]:
            continue
        low = re.search(r'DW_AT_low_pc\s+\((0x[0-9a-f]+)\)', block)
        high = re.search(r'DW_AT_high_pc\s+\((0x[0-9a-f]+)\)', block)
        name = re.search(r'DW_AT_name\s+\("([^"]*)"\)', block)
        if low and high:
            dies.append((name.group(1) if name else '?', int(low.group(1), 16), int(high.group(1), 16)))
    frames = [(int(a, 16), int(b, 16)) for a, b in
              re.findall(r'FDE cie=\S+ pc=([0-9a-f]+)\.\.\.([0-9a-f]+)', run('llvm-dwarfdump', '--debug-frame', module))]
    rows = set()
    for line in run('llvm-dwarfdump', '--debug-line', module).splitlines():
        m = re.match(r'(0x[0-9a-f]{16})\s+\d+', line)
        if m and 'end_sequence' not in line:
            rows.add(int(m.group(1), 16))
    faults = []
    described = [d for d in dies if d[1] in functions]
    for name, low, high in dies:
        if low not in functions:
            faults.append('entry %s starts at %#x, where no function starts' % (name, low))
    for name, low, high in described:
        size, symbol = functions[low]
        print('%s %#x..%#x' % (symbol, low, low + size))
        if high != low + size:
            faults.append('entry %s ends at %#x, %s at %#x' % (name, high, symbol, low + size))
        frame = [f for f in frames if f[0] == low]
        if frame and frame[0][1] != low + size:
            faults.append('frame of %s ends at %#x, %s at %#x' % (name, frame[0][1], symbol, low + size))
        if low not in rows:
            faults.append('no line row at the start of %s (%#x)' % (symbol, low))
    for start, end in frames:
        if start not in functions:
            faults.append('frame %#x..%#x starts where no function starts' % (start, end))
    ranges = sorted((low, low + functions[low][0]) for _, low, _ in described)
    for (_, end), (start, _) in zip(ranges, ranges[1:]):
        for row in sorted(rows):
            if end <= row < start:
                faults.append('line row at %#x, in the fill between %#x and %#x' % (row, end, start))
    for f in faults:
        print('FAULT ' + f)
    sys.exit(1 if faults else 0)


main()
