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
# a memory operand: the registers it reads and how its address follows from
# their values (r: the values of those registers, in that order)
OPERAND = [
    (re.compile(r'^@R(\d+)\+?$'), lambda m: ((int(m.group(1)),), lambda r, size: r[0])),
    (re.compile(r'^@-R(\d+)$'), lambda m: ((int(m.group(1)),), lambda r, size: (r[0] - size) & 0xFFFFFFFF)),
    (re.compile(r'^@\((\d+),R(\d+)\)$'),
     lambda m: ((int(m.group(2)),), lambda r, size, d=int(m.group(1)): (r[0] + d * size) & 0xFFFFFFFF)),
    (re.compile(r'^@\(R0,R(\d+)\)$'), lambda m: ((0, int(m.group(1))), lambda r, size: (r[0] + r[1]) & 0xFFFFFFFF)),
]
ADDRESS = re.compile(rb'[0-9A-F]{8}')


def operand_of(operand):
    """The registers and the address rule of a memory operand, None for any other."""
    for pattern, make in OPERAND:
        m = pattern.match(operand)
        if m:
            return make(m)
    return None


def moves_of(code):
    """For each address of the code (as the trace writes it) whose instruction
    is a move of a byte, word or long: its size and its memory operands, each
    with its position (0 read, 1 written), registers and address rule.  The
    decoding is worked out once per instruction, not once per step."""
    moves = {}
    for addr, text in code.items():
        mnemonic, _, operands = text.partition(' ')
        size = SIZES.get(mnemonic.rpartition('.')[2])
        if not (mnemonic.startswith('MOV') and size):
            continue
        found = []
        for position, operand in enumerate(operands.split(', ')[:2]):
            rule = operand_of(operand)
            if rule:
                found.append((position,) + rule)
        moves[b'%08X' % addr] = (size, found)
    return moves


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
    moves = moves_of(code)
    seen = {name: [] for name in words.values()}
    # the fields of the step before, whose registers are those an instruction
    # starts with (all zero before the first); a trace runs to millions of
    # steps, so a register's value is read from its field only when a move
    # needs it
    before = [b'0'] * 18
    for line in (sys.stdin.buffer if trace_path == '-' else open(trace_path, 'rb')):
        fields = line.split()
        if len(fields) < 18 or not ADDRESS.fullmatch(fields[0]):
            continue
        move = moves.get(fields[0])
        if move:
            size, operands = move
            regs = before[-17:-1]
            for position, used, rule in operands:
                at = rule([int(regs[n], 16) for n in used], size)
                for word, name in words.items():
                    if word <= at < word + sizes[word]:
                        kind = 'R' if position == 0 else 'W'
                        seen[name].append(kind + str(at - word) if whole else kind)
        before = fields
    for name in sorted(seen):
        order = (' ' if whole else '').join(seen[name])
        print('%s: %d reads, %d writes: %s' % (name, order.count('R'), order.count('W'), order))


main()
