"""Counts the reads and writes of named words of a program run on kxsim.

kxsim -decode gives the instructions of the code segment with their operands,
kxsim -trace the address of each instruction run and the general registers
after it; the registers before an instruction are those after the one
before.  A memory operand of a move (first operand: read, second: write) is
worked out from them, and each access to one of the words named on the
command line (symbols of the module, whose addresses readelf -s listed) is
counted.  Prints one line per word: its reads and writes, then the order of
its accesses, R and W, so that two runs can be compared.

usage: count_accesses.py DECODE TRACE SYMBOLS NAME...
"""
import re
import sys

SIZES = {'B': 1, 'W': 2, 'L': 4}
OPERAND = [
    (re.compile(r'^@R(\d+)\+?$'), lambda m, r, size: r[int(m.group(1))]),
    (re.compile(r'^@-R(\d+)$'), lambda m, r, size: (r[int(m.group(1))] - size) & 0xFFFFFFFF),
    (re.compile(r'^@\((\d+),R(\d+)\)$'), lambda m, r, size: (r[int(m.group(2))] + int(m.group(1)) * size) & 0xFFFFFFFF),
    (re.compile(r'^@\(R0,R(\d+)\)$'), lambda m, r, size: (r[0] + r[int(m.group(1))]) & 0xFFFFFFFF),
]


def address_of(operand, regs, size):
    for pattern, compute in OPERAND:
        m = pattern.match(operand)
        if m:
            return compute(m, regs, size)
    return None


def main():
    decode_path, trace_path, symbols_path = sys.argv[1:4]
    wanted = set(sys.argv[4:])
    words = {}
    for line in open(symbols_path):
        fields = line.split()
        if len(fields) == 8 and fields[7] in wanted:
            words[int(fields[1], 16)] = fields[7]
    missing = wanted - set(words.values())
    if missing:
        sys.exit('count_accesses.py: no symbol ' + ', '.join(sorted(missing)))
    code = {}
    for line in open(decode_path):
        addr, _, text = line.rstrip('\n').partition(' ')
        code[int(addr, 16)] = text
    seen = {name: [] for name in words.values()}
    regs = [0] * 16
    for line in open(trace_path):
        fields = line.split()
        if len(fields) < 18 or not re.match(r'^[0-9A-F]{8}$', fields[0]):
            continue
        text = code.get(int(fields[0], 16), '')
        mnemonic, _, operands = text.partition(' ')
        size = SIZES.get(mnemonic.rpartition('.')[2])
        if mnemonic.startswith('MOV') and size:
            for position, operand in enumerate(operands.split(', ')[:2]):
                at = address_of(operand, regs, size)
                for word, name in words.items():
                    if at is not None and word <= at < word + 4:
                        seen[name].append('R' if position == 0 else 'W')
        regs = [int(v, 16) for v in fields[-17:-1]]
    for name in sorted(seen):
        order = ''.join(seen[name])
        print('%s: %d reads, %d writes: %s' % (name, order.count('R'), order.count('W'), order))


main()
