#!/usr/bin/env python3
"""Links damaged copies of good objects and libraries and sorts the outcomes.

usage: mutants.py COUNT SEED [--option=OPTION]... FILE[+PARTNER]...

Each mutant is one FILE with one field smashed: a header field, a field of a section
header, symbol or relocation entry, a byte of the contents, or a cut-off tail.  A
relocatable object is linked (`-output=x.abs`) and put into a library
(`-form=library`), each beside its PARTNER object when one is named, the links with
every OPTION given (`--option=-optimize`, `--option=-debug`); a library
(any FILE that is not ELF) is searched by `-library=` for the PARTNER's references.  Every run must end in
exit status 0 or 1 with "Completed" or "Abort", a damaged input with its numbered
message (2200 for an object, 2201 for a library), never an internal error (L4000),
and a run that fails leaves no output.  Prints one line per outcome (the message
numbers the run printed) with its count, the share of runs that ended in an internal
error, then the failures, and exits 1 when there is one.
"""
import os
import random
import re
import struct
import subprocess
import sys


def fields(data):
    """Offsets and widths of the fields worth smashing in a 32-bit ELF file."""
    out = [(o, w) for o, w in ((16, 2), (18, 2), (20, 4), (24, 4), (28, 4), (32, 4), (36, 4),
                               (40, 2), (42, 2), (44, 2), (46, 2), (48, 2), (50, 2))]
    if len(data) < 52 or data[:4] != b'\x7fELF':
        return out
    order = '<' if data[5] == 1 else '>'

    def get(off, width):
        if off + width > len(data):
            return 0
        return struct.unpack_from(order + {2: 'H', 4: 'I'}[width], data, off)[0]

    shoff, shnum = get(32, 4), get(48, 2)
    for i in range(shnum):
        at = shoff + 40 * i
        if at + 40 > len(data):
            break
        out += [(at + 4 * k, 4) for k in range(10)]
        kind, offset, size, entsize = get(at + 4, 4), get(at + 16, 4), get(at + 20, 4), get(at + 36, 4)
        if kind == 2 and entsize == 16:  # symbol table
            for s in range(min(size // 16, 64)):
                e = offset + 16 * s
                out += [(e, 4), (e + 4, 4), (e + 8, 4), (e + 12, 1), (e + 13, 1), (e + 14, 2)]
        elif kind in (4, 9) and entsize in (8, 12):  # relocations
            for r in range(min(size // entsize, 64)):
                e = offset + entsize * r
                out += [(e, 4), (e + 4, 1), (e + 5, 2), (e + 7, 1)] + ([(e + 8, 4)] if entsize == 12 else [])
    return [(o, w) for o, w in out if o + w <= len(data)]


def mutate(data, rng):
    data = bytearray(data)
    choice = rng.random()
    if choice < 0.05:
        return data[:rng.randrange(1, len(data))]
    if choice < 0.25:
        at = rng.randrange(len(data))
        data[at] = rng.choice([0, 0xFF, data[at] ^ (1 << rng.randrange(8)), rng.randrange(256)])
        return data
    at, width = rng.choice(fields(data))
    order = '<' if data[5] == 1 else '>'
    code = order + {1: 'B', 2: 'H', 4: 'I'}[width]
    old = struct.unpack_from(code, data, at)[0]
    mask = (1 << (8 * width)) - 1
    value = rng.choice([0, 1, 2, 3, 7, 0x10, 0x47, 0x80, 0xFF, 0xFFFF, 0xFF00, 0x7FFFFFFF, mask,
                        old + 1, old - 1, old * 2, old ^ (1 << rng.randrange(8 * width)),
                        len(data), len(data) + rng.randrange(-64, 64), rng.randrange(mask + 1)])
    struct.pack_into(code, data, at, value & mask)
    return data


def run(args):
    try:
        p = subprocess.run(['ravbind', '-nologo'] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=60)
    except subprocess.TimeoutExpired:
        return 'timeout', ''
    return p.returncode, p.stdout.decode('latin-1')


def main():
    count, seed = int(sys.argv[1]), int(sys.argv[2])
    options = [a[len('--option='):] for a in sys.argv[3:] if a.startswith('--option=')]
    files = [a for a in sys.argv[3:] if not a.startswith('--option=')]
    rng = random.Random(seed)
    tally, failures = {}, []
    for n in range(count):
        name, _, partner = files[n % len(files)].partition('+')
        partner = [partner] if partner else []
        good = open(name, 'rb').read()
        library = not good.startswith(b'\x7fELF')
        bad = mutate(good, rng) if not library else None
        if library:
            # A library has no ELF header of its own: smash its directory or a member.
            bad = bytearray(good)
            if rng.random() < 0.1:
                bad = bad[:rng.randrange(1, len(bad))]
            else:
                at = rng.randrange(min(len(bad), 512) if rng.random() < 0.6 else len(bad))
                bad[at] = rng.choice([0, 0xFF, bad[at] ^ (1 << rng.randrange(8)), rng.randrange(256)])
        ext = '.lib' if library else '.obj'
        mutant = 'mutant%s' % ext
        open(mutant, 'wb').write(bad)
        for f in ('x.abs', 'x.lib'):
            if os.path.exists(f):
                os.remove(f)
        if library:
            commands = [['-library=' + mutant] + partner + ['-output=x.abs'] + options]
        else:
            commands = [[mutant] + partner + ['-output=x.abs'] + options, ['-form=library', mutant, '-output=x.lib']]
        for args in commands:
            status, text = run(args)
            numbers = re.findall(r'\*\* L(\d{4}) \((.)\) ([^\n]*)', text)
            codes = [m.group(1) for m in re.finditer(r'Internal error : \((\d+)\)', text)]
            key = '%s %s' % ('librarian' if args[0].startswith('-form') else 'link',
                             ' '.join(n for n, _, _ in numbers) or '-')
            if codes:
                key += ' (' + ','.join(codes) + ')'
            tally[key] = tally.get(key, 0) + 1
            ended = ('Completed' in text and status == 0) or ('Abort' in text and status == 1)
            output = next(a for a in args if a.startswith('-output='))[len('-output='):]
            left = status == 1 and os.path.exists(output)
            if not ended or codes or left:
                kept = 'failed-%d%s' % (n, ext)
                open(kept, 'wb').write(bad)
                failures.append('%s: mutant %d of %s (kept as %s), status %s%s: %s' %
                                (' '.join(args), n, os.path.basename(name), kept, status,
                                 ', output left' if left else '',
                                 text.strip().replace('\n', ' | ')[:300]))
    for key in sorted(tally, key=lambda k: (-tally[k], k)):
        print('%5d  %s' % (tally[key], key))
    runs = sum(tally.values())
    internal = sum(c for k, c in tally.items() if '(' in k)
    print('runs %d, internal errors %d (%.1f%%)' % (runs, internal, 100.0 * internal / max(runs, 1)))
    for f in failures:
        print('FAIL ' + f)
    sys.exit(1 if failures else 0)


main()
