#!/usr/bin/env python3
"""Code bytes and executed instructions of compiled programs, by instruction
class.

    code_classes.py --kxbin=<bin> --kxsim=<kxsim> --work=<run_programs work>
                    --config=<cfg> [--config=<cfg> ...] [--save=<file.json>]
    code_classes.py --compare <before.json> <after.json>

The first form reads the folders that tests/sim/run_programs.py leaves (one per
program and configuration, with p.src and p.abs), assembles each p.src again
with a listing to learn the offset and bytes of every line of the program's
own code section, runs p.abs on the simulator with its trace and counts the
executed instructions of each line.  Every line of the code section falls into
one class, so the excess code of a cause shows as its class's figure:

  frame slot        loads and stores of the frame (@R15, @(d,R15))
  save/restore      pushes and pops (@-R15, @R15+): saved registers, PR
  literal: call     a literal-pool load of the address a JSR calls
  literal: address  a literal-pool load of another address
  literal: constant a literal-pool load of a constant, MOVA
  immediate         MOV #imm
  extension         EXTS/EXTU
  register copy     MOV Rm,Rn, FMOV between registers, STS MACL/MACH
  T bit value       MOVT
  fpscr switch      STS FPSCR / the AND or OR on it / LDS to FPSCR
  nop: call slot    a NOP in the delay slot of a call
  nop: return slot  a NOP in the delay slot of RTS
  nop: branch slot  a NOP in the delay slot of another branch
  call: runtime     a call of a runtime routine (long long, division, moves)
  call              another call
  branch            the other branches and RTS
  pool              the literal words themselves (bytes only)
  other             the rest (arithmetic, compares, other loads and stores)

Beside them, "runtime routines" counts the instructions the program executes
inside the runtime routines its own code calls (they are not its own).  The
figures of each program are saved (--save) so that two builds compare
(--compare): per class, and the programs that grew by more than 2 %."""
import argparse
import bisect
import collections
import json
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

CLASSES = ['frame slot', 'save/restore', 'literal: call', 'literal: address', 'literal: constant',
           'immediate', 'extension', 'register copy', 'T bit value', 'fpscr switch',
           'nop: call slot', 'nop: return slot', 'nop: branch slot', 'call: runtime', 'call',
           'branch', 'pool', 'other']

# the runtime routines a compiled function calls for an operation it does
# not make inline
RUNTIME = re.compile(r'^_(\w*64\w*|div[lw]?[su]|mod[lw]?[su]|divls|modls|slow_mvn|quick_mvn|\w*mvn\w*|bf[sx]\w*)$')
LINE = re.compile(r'^\s*\d+\s+([0-9A-F]{8})\s+([0-9A-F]*)\s+\d+\s(.*)$')
LABEL = re.compile(r'^(\S+):')
CALLS = ('JSR', 'BSR', 'BSRF', 'JSR/N')
BRANCHES = ('BRA', 'BRAF', 'BT', 'BF', 'BT/S', 'BF/S', 'RTS', 'RTS/N', 'JMP', 'RTV/N')


def split(text):
    """The mnemonic, the operands and the comment of a source line."""
    code, _, comment = text.partition(';')
    code = LABEL.sub('', code).strip()
    if not code:
        return '', [], comment.strip()
    parts = code.split(None, 1)
    ops = [o.strip() for o in parts[1].split(',')] if len(parts) > 1 else []
    # rejoin @(d,Rn)
    joined = []
    for o in ops:
        if joined and joined[-1].startswith('@(') and not joined[-1].endswith(')'):
            joined[-1] += ',' + o
        else:
            joined.append(o)
    return parts[0].upper(), joined, comment.strip()


def is_reg(o):
    return re.fullmatch(r'(R\d+|[FDX]R\d+|XD\d+)', o.upper()) is not None


def classify(lines, imports):
    """lines: (offset, bytes, mnemonic, operands, comment) of the code
    section in order; returns a class per line."""
    out = []
    for i, (_, _, m, ops, comment) in enumerate(lines):
        prev = lines[i - 1][2] if i else ''
        up = [o.upper() for o in ops]
        c = 'other'
        if m.startswith('.DATA') or m == '.DATAB':
            c = 'pool'
        elif m.startswith('.'):
            c = None
        elif m == 'NOP':
            c = ('nop: call slot' if prev in CALLS else 'nop: return slot' if prev.startswith('RTS')
                 else 'nop: branch slot' if prev in BRANCHES else 'other')
        elif any('FPSCR' in o for o in up):
            c = 'fpscr switch'
        elif m in ('AND', 'OR') and i + 1 < len(lines) and lines[i + 1][2] == 'LDS' and \
                lines[i + 1][3][-1:] == ['FPSCR'] and prev == 'STS':
            c = 'fpscr switch'
        elif m.startswith('EXTS') or m.startswith('EXTU'):
            c = 'extension'
        elif m == 'MOVT':
            c = 'T bit value'
        elif m in CALLS:
            c = 'call'
            if m == 'JSR':
                reg = up[0].lstrip('@')
                for j in range(i - 1, max(i - 12, -1), -1):
                    pm, pops, pc = lines[j][2], lines[j][3], lines[j][4]
                    if len(pops) == 2 and pops[1].upper() == reg and pm.startswith('MOV'):
                        if RUNTIME.match(pc.split()[0] if pc else ''):
                            c = 'call: runtime'
                        break
            elif ops and RUNTIME.match(ops[0]):
                c = 'call: runtime'
        elif m in BRANCHES:
            c = 'branch'
        elif m == 'MOVA':
            c = 'literal: constant'
        elif m.startswith('MOV') and len(ops) == 2 and re.match(r'^L\d+', ops[0]) or \
                (m.startswith('MOV') and len(ops) == 2 and ops[0].upper().endswith(',PC)')):
            dest = up[1]
            c = 'literal: constant' if comment.startswith("H'") or not comment else 'literal: address'
            for j in range(i + 1, min(i + 12, len(lines))):
                nm, nops = lines[j][2], [o.upper() for o in lines[j][3]]
                if nm == 'JSR' and nops and nops[0] == '@' + dest:
                    c = 'literal: call'
                    break
                if nm in BRANCHES or nm in CALLS or (nops and nops[-1] == dest):
                    break
        elif m.startswith('MOV') and len(ops) == 2 and ops[0].startswith('#'):
            c = 'immediate'
        elif m.startswith('MOV') and len(ops) == 2 and is_reg(ops[0]) and is_reg(ops[1]) or \
                m.startswith('FMOV') and len(ops) == 2 and is_reg(ops[0]) and is_reg(ops[1]) or \
                m == 'STS' and up and up[0] in ('MACL', 'MACH') or m.startswith('FLDS') or m.startswith('FSTS'):
            c = 'register copy'
        elif any(o.startswith('@-R15') or o.startswith('@R15+') for o in up):
            c = 'save/restore'
        elif any(o == '@R15' or re.fullmatch(r'@\(\w+,R15\)', o) for o in up):
            c = 'frame slot'
        out.append(c)
    return out


def listing(asmkx, cpu, order, source, tmp):
    """The code-section lines of the program's own assembly source, with
    their offsets and bytes, and the offset of every label."""
    r = subprocess.run([asmkx, os.path.abspath(source), '-cpu=' + cpu, '-endian=' + order,
                        '-object=' + os.path.join(tmp, 'l.obj'), '-list=' + os.path.join(tmp, 'l.lis')],
                       cwd=tmp, capture_output=True)
    if r.returncode != 0:
        raise RuntimeError('asmkx: ' + source)
    lines, labels, section = [], {}, None
    with open(os.path.join(tmp, 'l.lis'), encoding='latin-1') as f:
        for raw in f:
            m = LINE.match(raw.rstrip('\n'))
            if not m:
                s = re.match(r'^\s*\d+\s+\d+\s(.*)$', raw.rstrip('\n'))
                if s:
                    mm, ops, _ = split(s.group(1))
                    if mm == '.SECTION':
                        section = ops[0]
                continue
            off, code, text = int(m.group(1), 16), m.group(2), m.group(3)
            mm, ops, comment = split(text)
            if mm == '.SECTION':
                section = ops[0]
            if section != 'P':
                continue
            lab = LABEL.match(text.strip())
            if lab:
                labels[lab.group(1)] = off
            if mm and code:
                lines.append((off, len(code) // 2, mm, ops, comment))
    return lines, labels


def measure(kxsim, asmkx, cpu, order, d):
    src, module = os.path.join(d, 'p.src'), os.path.join(d, 'p.abs')
    with tempfile.TemporaryDirectory() as tmp:
        lines, labels = listing(asmkx, cpu, order, src, tmp)
    classes = classify(lines, set())
    own = set()
    with open(src, encoding='latin-1') as f:
        for line in f:
            m = re.match(r'(\S+):\s*; function:', line)
            if m:
                own.add(m.group(1))
    symbols = []
    out = subprocess.run(['readelf', '-sW', module], capture_output=True, text=True).stdout
    addr = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 8 and parts[0].endswith(':') and parts[6].isdigit():
            addr[parts[7]] = int(parts[1], 16)
            if not re.fullmatch(r'L[0-9]+', parts[7]):
                symbols.append((int(parts[1], 16), parts[7]))
    symbols.sort()
    starts = [a for a, _ in symbols]
    base = None
    for name in own:
        if name in labels and name in addr:
            base = addr[name] - labels[name]
            break
    static = collections.Counter()
    static_bytes = collections.Counter()
    by_pc = {}
    for (off, n, _, _, _), c in zip(lines, classes):
        if c is None:
            continue
        static[c] += 1
        static_bytes[c] += n
        if base is not None:
            by_pc[base + off] = c
    rt_start = set(a for a, name in symbols if RUNTIME.match(name))
    counts = collections.Counter()
    # a runtime routine entered from the program's own code counts, with what
    # it calls, until the call returns (to the instruction after the slot)
    runtime, back, prev = 0, None, None
    run = subprocess.Popen([kxsim, '-cpu=' + cpu, '-trace', module], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE)
    for line in run.stderr:
        if len(line) > 9 and line[8:9] == b' ':
            try:
                pc = int(line[:8], 16)
            except ValueError:
                continue
            counts[pc] += 1
            if back is not None:
                if pc == back:
                    back = None
                else:
                    runtime += 1
            elif pc in rt_start and prev is not None and prev in by_pc:
                back, runtime = prev + 2, runtime + 1
            prev = pc
    run.wait()
    dynamic = collections.Counter()
    for pc, n in counts.items():
        c = by_pc.get(pc)
        if c is not None:
            dynamic[c] += n
    return {'bytes': sum(static_bytes.values()), 'own': sum(dynamic.values()), 'runtime': runtime,
            'static': dict(static), 'static_bytes': dict(static_bytes), 'dynamic': dict(dynamic)}


def table(data, configs):
    for cfg in configs:
        progs = data.get(cfg, {})
        tb = collections.Counter()
        td = collections.Counter()
        for r in progs.values():
            tb.update(r['static_bytes'])
            td.update(r['dynamic'])
        print('== %s: %d programs, code bytes %d, own executed instructions %d, in runtime routines %d' % (
            cfg, len(progs), sum(r['bytes'] for r in progs.values()), sum(r['own'] for r in progs.values()),
            sum(r['runtime'] for r in progs.values())))
        print('%-18s %10s %12s' % ('class', 'bytes', 'executed'))
        for c in CLASSES:
            print('%-18s %10d %12d' % (c, tb[c], td[c]))


def compare(a, b):
    for cfg in sorted(set(a) & set(b)):
        pa, pb = a[cfg], b[cfg]
        common = sorted(set(pa) & set(pb))
        ta, tb = collections.Counter(), collections.Counter()
        da, db = collections.Counter(), collections.Counter()
        for p in common:
            ta.update(pa[p]['static_bytes'])
            tb.update(pb[p]['static_bytes'])
            da.update(pa[p]['dynamic'])
            db.update(pb[p]['dynamic'])
        def pct(x, y):
            return '%+.1f%%' % (100.0 * (y - x) / x) if x else '-'
        ba, bb = sum(pa[p]['bytes'] for p in common), sum(pb[p]['bytes'] for p in common)
        oa, ob = sum(pa[p]['own'] for p in common), sum(pb[p]['own'] for p in common)
        print('== %s: %d programs  code bytes %d -> %d (%s)  own executed %d -> %d (%s)' % (
            cfg, len(common), ba, bb, pct(ba, bb), oa, ob, pct(oa, ob)))
        print('%-18s %9s %9s %11s %11s' % ('class', 'bytes', 'after', 'executed', 'after'))
        for c in CLASSES:
            if ta[c] or tb[c] or da[c] or db[c]:
                print('%-18s %9d %9d %11d %11d' % (c, ta[c], tb[c], da[c], db[c]))
        grown = [(p, pa[p]['bytes'], pb[p]['bytes'], pa[p]['own'], pb[p]['own']) for p in common
                 if pb[p]['bytes'] > pa[p]['bytes'] * 1.02 or pb[p]['own'] > pa[p]['own'] * 1.02]
        for p, x0, x1, y0, y1 in grown:
            print('  grew: %-14s bytes %6d -> %6d  executed %9d -> %9d' % (p, x0, x1, y0, y1))
        changed = sum(1 for p in common if pa[p]['static_bytes'] != pb[p]['static_bytes']
                      or pa[p]['dynamic'] != pb[p]['dynamic'])
        print('  programs changed: %d' % changed)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kxbin')
    ap.add_argument('--kxsim')
    ap.add_argument('--work')
    ap.add_argument('--config', action='append', default=[])
    ap.add_argument('--save')
    ap.add_argument('--jobs', type=int, default=3)
    ap.add_argument('--compare', nargs=2)
    ap.add_argument('--quiet', action='store_true')
    a = ap.parse_args()
    if a.compare:
        compare(json.load(open(a.compare[0])), json.load(open(a.compare[1])))
        return
    asmkx = os.path.abspath(os.path.join(a.kxbin, 'asmkx'))
    data = {}
    for cfg in a.config:
        cpu, order = cfg.split('-')[:2]
        jobs = {}
        with ThreadPoolExecutor(a.jobs) as pool:
            for prog in sorted(os.listdir(a.work)):
                d = os.path.join(a.work, prog, cfg)
                if os.path.exists(os.path.join(d, 'p.abs')):
                    jobs[prog] = pool.submit(measure, a.kxsim, asmkx, cpu, order, d)
            data[cfg] = {p: f.result() for p, f in jobs.items()}
    if a.save:
        json.dump(data, open(a.save, 'w'))
    if not a.quiet:
        table(data, a.config)


main()
