"""The memory access forms count_accesses.py counts: each case runs one
instruction, after a NOP that sets the registers (and an instruction that
sets GBR or TBR where the case needs one), over an object _w of 8 bytes at
H'2000, and compares the accesses counted (--objects: kind and offset, in
order) with those the instruction makes.  Prints the failing cases and
exits 1 when there is one.

usage: count_accesses_forms.py WORK
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
W = 0x2000
# instruction, registers before it, T after it, instruction that sets a
# control register first (with R1 = W unless the registers say otherwise),
# accesses of _w
CASES = [
    ('MOV.L @R1, R2', {1: W}, 0, None, 'R0'),
    ('MOV.W R2, @(2,R1)', {1: W}, 0, None, 'W4'),
    ('MOV.B @(R0,R1), R3', {0: 1, 1: W}, 0, None, 'R1'),
    ('MOV.L R2, @-R1', {1: W + 8}, 0, None, 'W4'),
    ('MOV.L @R1+, R2', {1: W + 4}, 0, None, 'R4'),
    ('MOVU.W @(1,R1), R2', {1: W}, 0, None, 'R2'),
    ('FMOV FR1, @R1', {1: W}, 0, None, 'W0'),
    ('FMOV @(R0,R1), DR2', {0: 0, 1: W}, 0, None, 'R0'),
    ('FMOV DR2, @-R1', {1: W + 8}, 0, None, 'W0'),
    ('FMOV @(1,R1), FR3', {1: W}, 0, None, 'R4'),
    ('FMOV XD2, @(R0,R1)', {0: 0, 1: W}, 0, None, 'W0'),
    ('AND.B #1, @(R0,GBR)', {0: 3}, 0, 'LDC.L R1, CR1', 'R3 W3'),
    ('OR.B #1, @(R0,GBR)', {0: 3}, 0, 'LDC.L R1, CR1', 'R3 W3'),
    ('XOR.B #1, @(R0,GBR)', {0: 3}, 0, 'LDC.L R1, CR1', 'R3 W3'),
    ('TST.B #1, @(R0,GBR)', {0: 3}, 0, 'LDC.L R1, CR1', 'R3'),
    ('MOV.L @(1,GBR), R0', {}, 0, 'LDC.L R1, CR1', 'R4'),
    ('MOV.B R0, @(5,GBR)', {}, 0, 'LDC.L R1, CR1', 'W5'),
    ('AND.B #1, @(R0,GBR)', {0: 3, 15: 0x3000}, 0, 'LDC.L @R15+, CR1', ''),
    ('TAS.B @R1', {1: W + 6}, 1, None, 'R6 W6'),
    ('MAC.W @R1+, @R1+', {1: W}, 0, None, 'R0 R2'),
    ('MAC.L @R1+, @R2+', {1: W, 2: W + 4}, 0, None, 'R0 R4'),
    ('BSET.B #3, @(2,R1)', {1: W}, 0, None, 'R2 W2'),
    ('BLD.B #3, @(2,R1)', {1: W}, 0, None, 'R2'),
    ('LDS.L @R1+, SYS3', {1: W}, 0, None, 'R0'),
    ('STS.L SYS3, @-R1', {1: W + 8}, 0, None, 'W4'),
    ('STC.L CR1, @-R1', {1: W + 8}, 0, None, 'W4'),
    ('MOVLI.L @R1, R0', {1: W}, 0, None, 'R0'),
    ('MOVCO.L R0, @R1', {1: W}, 1, None, 'W0'),
    ('MOVCO.L R0, @R1', {1: W}, 0, None, ''),
    ('MOVML.L R1, @-R15', {15: W + 8}, 0, None, 'W4 W0'),
    ('MOVMU.L @R15+, R14', {15: W}, 0, None, 'R0 R4'),
    ('JSR/N @@(1,TBR)', {}, 0, 'LDC.L R1, TBR', 'R4'),
    ('JSR/N @R1', {1: W}, 0, None, ''),
    ('JMP @R1', {1: W}, 0, None, ''),
    ('PREF @R1', {1: W}, 0, None, ''),
    ('MOVA.L @(1,PC), R0', {}, 0, None, ''),
]


def line(address, text, regs, t):
    return '%08X %-24s%s T=%d\n' % (address, text, ''.join(' %08X' % regs[r] for r in range(16)), t)


def run(work, n, case):
    text, given, t, control, want = case
    regs = [0] * 16
    regs[1] = W
    for r, v in given.items():
        regs[r] = v
    steps = [(0x1000, 'NOP')] + ([(0x1002, control)] if control else []) + [(0x1004, text)]
    base = os.path.join(work, 'case%d' % n)
    with open(base + '.decode', 'w') as f:
        f.writelines('%08X %s\n' % step for step in steps)
    with open(base + '.trace', 'w') as f:
        f.writelines(line(a, s, regs, t) for a, s in steps)
    with open(base + '.symbols', 'w') as f:
        f.write('    1: %08x     8 OBJECT  GLOBAL DEFAULT    2 _w\n' % W)
    out = subprocess.run([sys.executable, os.path.join(HERE, 'count_accesses.py'), '--objects', base + '.decode',
                          base + '.trace', base + '.symbols', '_w'], capture_output=True, text=True)
    got = out.stdout.strip().partition(': ')[2].partition(': ')[2] if out.returncode == 0 else out.stderr.strip()
    return got == want, got


def main():
    work = sys.argv[1]
    os.makedirs(work, exist_ok=True)
    failed = 0
    for n, case in enumerate(CASES):
        ok, got = run(work, n, case)
        if not ok:
            failed += 1
            print('FAIL %s (control %s): counted "%s", made "%s"' % (case[0], case[3], got, case[4]))
    print('%d forms, %d failed' % (len(CASES), failed))
    sys.exit(1 if failed else 0)


main()
