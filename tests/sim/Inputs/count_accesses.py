"""Counts the reads and writes of named words of a program run on kxsim.

kxsim -decode gives the instructions of the code segment with their operands,
kxsim -trace the address of each instruction run and the general registers
after it; the registers before an instruction are those after the one
before.  Every memory operand of the instruction set is worked out from them
(ACCESSES says what each form does with it; GBR and TBR are followed through
the LDC and STC that set and read them), and each access to one of the words named on the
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
ADDRESS = re.compile(rb'[0-9A-F]{8}')
# What each form does with its memory operands, by mnemonic without its size:
# a string of R (read), W (written), M (read, then written) per operand, '-'
# for one that is not memory.  Moves read their first operand and write their
# second.  A PC-relative load reads the code's literal pool; MOVA, the
# branches (but the table word of JSR/N @@(d,TBR)) and the cache and
# prefetch forms read no data.  MOVCO writes only
# when it succeeds (T after it); MOVML and MOVMU move a register list.
ACCESSES = {
    'MOV': 'RW', 'MOVU': 'RW', 'MOVUA': 'RW', 'MOVLI': 'RW', 'MOVCA': 'RW', 'MOVCO': 'RW',
    'MOVML': 'RW', 'MOVMU': 'RW', 'FMOV': 'RW', 'FMOV.S': 'RW', 'FMOV.D': 'RW',
    'LDS': 'RW', 'LDC': 'RW', 'STS': 'RW', 'STC': 'RW',
    'AND': '-M', 'OR': '-M', 'XOR': '-M', 'TST': '-R', 'TAS': 'M', 'MAC': 'RR',
    'BCLR': '-M', 'BSET': '-M', 'BST': '-M', 'BLD': '-R', 'BLDNOT': '-R', 'BAND': '-R', 'BANDNOT': '-R',
    'BOR': '-R', 'BORNOT': '-R', 'BXOR': '-R', 'JSR/N': 'R',
}
OPERAND = [
    (re.compile(r'^@R(\d+)\+?$'), lambda m, r, c, size: r[int(m.group(1))]),
    (re.compile(r'^@-R(\d+)$'), lambda m, r, c, size: (r[int(m.group(1))] - size) & 0xFFFFFFFF),
    (re.compile(r'^@\((\d+),R(\d+)\)$'), lambda m, r, c, size: (r[int(m.group(2))] + int(m.group(1)) * size) & 0xFFFFFFFF),
    (re.compile(r'^@\(R0,R(\d+)\)$'), lambda m, r, c, size: (r[0] + r[int(m.group(1))]) & 0xFFFFFFFF),
    (re.compile(r'^@\((\d+),GBR\)$'), lambda m, r, c, size: None if c['GBR'] is None else
     (c['GBR'] + int(m.group(1)) * size) & 0xFFFFFFFF),
    (re.compile(r'^@\(R0,GBR\)$'), lambda m, r, c, size: None if c['GBR'] is None else (c['GBR'] + r[0]) & 0xFFFFFFFF),
    (re.compile(r'^@@\((\d+),TBR\)$'), lambda m, r, c, size: None if c['TBR'] is None else
     (c['TBR'] + int(m.group(1)) * 4) & 0xFFFFFFFF),
]
CONTROL = {'CR1': 'GBR', 'TBR': 'TBR'}


def address_of(operand, regs, control, size):
    for pattern, compute in OPERAND:
        m = pattern.match(operand)
        if m:
            return compute(m, regs, control, size)
    return None


def accesses(mnemonic, operands, regs, control, t_after):
    """The (kind, address, size) of each memory access of one instruction,
    in the order it makes them, from the registers before it."""
    base, _, suffix = mnemonic.rpartition('.')
    if not base or suffix not in SIZES:
        base, suffix = mnemonic, ''
    kinds = ACCESSES.get(base) or ACCESSES.get(mnemonic)
    ops = operands.split(', ') if operands else []
    if not kinds or any(o.endswith('PC)') for o in ops) or (base == 'MOVCO' and not t_after):
        return []
    size = SIZES.get(suffix, 4)
    if base.startswith('FMOV'):
        size = 8 if any(o.startswith(('DR', 'XD')) for o in ops) else 4
    regs = list(regs)
    out = []
    for kind, operand in zip(kinds, ops):
        if kind == '-' or not operand.startswith('@') or (base == 'JSR/N') != operand.startswith('@@'):
            continue
        if base in ('MOVML', 'MOVMU'):
            listed = int(ops[1 - ops.index(operand)][1:])
            count = listed + 1 if base == 'MOVML' else 16 - listed
            step = -4 if operand.startswith('@-') else 4
            first = regs[15] - 4 if step < 0 else regs[15]
            out += [(kind, (first + step * k) & 0xFFFFFFFF, 4) for k in range(count)]
            continue
        at = address_of(operand, regs, control, size)
        if at is None:
            continue
        out += [('R', at, size), ('W', at, size)] if kind == 'M' else [(kind, at, size)]
        if operand.endswith('+'):
            regs[int(operand[2:-1])] += size
    return out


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
    relevant = {}
    for addr, text in code.items():
        mnemonic, _, operands = text.partition(' ')
        if '@' in operands or mnemonic.startswith(('LDC', 'STC')):
            relevant[b'%08X' % addr] = (mnemonic, operands)
    seen = {name: [] for name in words.values()}
    # the fields of the step before, whose registers are those an instruction
    # starts with (all zero before the first); a trace runs to millions of
    # steps, so the registers are read from their fields only for an
    # instruction that touches memory or GBR and TBR, decoded once
    before = [b'0'] * 18
    control = {'GBR': 0, 'TBR': 0}
    for line in (sys.stdin.buffer if trace_path == '-' else open(trace_path, 'rb')):
        fields = line.split()
        if len(fields) < 18 or not ADDRESS.fullmatch(fields[0]):
            continue
        entry = relevant.get(fields[0])
        if entry:
            mnemonic, operands = entry
            regs = [int(v, 16) for v in before[-17:-1]]
            for kind, at, _ in accesses(mnemonic, operands, regs, control, fields[-1] == b'T=1'):
                for word, name in words.items():
                    if word <= at < word + sizes[word]:
                        seen[name].append(kind + str(at - word) if whole else kind)
            ops = operands.split(', ')
            if mnemonic.startswith(('LDC', 'STC')) and len(ops) == 2:
                register, source = (ops[1], ops[0]) if mnemonic.startswith('LDC') else (ops[0], ops[1])
                if register in CONTROL:
                    # LDC from memory sets a value the trace does not show.
                    after = [int(v, 16) for v in fields[-17:-1]]
                    control[CONTROL[register]] = (regs if mnemonic.startswith('LDC') else after)[int(source[1:])] \
                        if re.match(r'^R\d+$', source) else (None if mnemonic.startswith('LDC') else control[CONTROL[register]])
        before = fields
    for name in sorted(seen):
        order = (' ' if whole else '').join(seen[name])
        print('%s: %d reads, %d writes: %s' % (name, order.count('R'), order.count('W'), order))


main()
