"""Counts the reads and writes of named words of a program run on kxsim.

kxsim -decode gives the instructions of the code segment with their operands,
kxsim -trace the address of each instruction run and the general registers
after it; the registers before an instruction are those after the one
before.  A memory operand of a move (first operand: read, second: write) is
worked out from them, and each access to one of the words named on the
command line (symbols of the module, whose addresses readelf -s listed) is
counted.  Prints one line per word: its reads and writes, then the order of
its accesses, R and W, so that two runs can be compared.  With --objects a
name covers its whole object (the size readelf lists) and each access is
written with its byte offset in it (R0 W4 ...), so that the order of the
elements of an array or a structure shows too.

usage: count_accesses.py [--objects] DECODE TRACE SYMBOLS NAME...  (TRACE - reads standard input)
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
    argv = sys.argv[1:]
    whole = bool(argv) and argv[0] == '--objects'
    if whole:
        argv = argv[1:]
    decode_path, trace_path, symbols_path = argv[:3]
    wanted = set(argv[3:])
    words = {}
    sizes = {}
    for line in open(symbols_path):
        fields = line.split()
        if len(fields) == 8 and fields[7] in wanted:
            words[int(fields[1], 16)] = fields[7]
            sizes[int(fields[1], 16)] = max(1, int(fields[2], 0)) if whole else 4
    missing = wanted - set(words.values())
    if missing:
        sys.exit('count_accesses.py: no symbol ' + ', '.join(sorted(missing)))
    code = {}
    for line in open(decode_path):
        addr, _, text = line.rstrip('\n').partition(' ')
        code[int(addr, 16)] = text
    seen = {name: [] for name in words.values()}
    regs = [0] * 16
    for line in (sys.stdin if trace_path == '-' else open(trace_path)):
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
                    if at is not None and word <= at < word + sizes[word]:
                        kind = 'R' if position == 0 else 'W'
                        seen[name].append(kind + str(at - word) if whole else kind)
        regs = [int(v, 16) for v in fields[-17:-1]]
    for name in sorted(seen):
        order = (' ' if whole else '').join(seen[name])
        print('%s: %d reads, %d writes: %s' % (name, order.count('R'), order.count('W'), order))


main()
