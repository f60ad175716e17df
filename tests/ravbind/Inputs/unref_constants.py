#!/usr/bin/env python3
"""Links random units whose data words name places in code with the unused-symbol
deletion, and checks each word's value in the linked module against a model.

Each case is a unit of a few functions in P (random bodies, so random sizes,
some called by main and kept, the others deleted) and data words in D, each
written by kxc as a kept function plus 0 and then patched: a literal constant
(the function plus an offset from 0 to its size) or a section constant (P plus
any even offset of the unit's piece).  main and its calls are a unit of their
own, linked first with -entry=_main -optimize=symbol_delete -message.

The model, from the functions' places before (the unit) and after (the
module): a place in a function that stays is that function's new address plus
the same distance; a place in a deleted function names the constant's own
symbol (a literal constant) or the piece's start (a section constant), unless
the link kept the place's bytes as the filler it leaves between the kept
functions around it, where it stays in that filler.  A literal constant is
reported with message 5 exactly when it names its symbol anew.

usage: unref_constants.py --kxbin DIR --work DIR --seed N --cases K
Prints one line per case and a closing count; ends with 1 when a case fails.
"""
import argparse
import collections
import os
import random
import re
import struct
import subprocess
import sys

BODIES = ['a + 1', 'a * 3', 'a * 3 + 1', 'a * a + 5', '(a ^ 5) * 3', 'a - 7', '(a << 3) - a']
HERE = os.path.dirname(os.path.abspath(__file__))


class Elf:
    """The sections, symbols and relocations of a 32-bit ELF file."""

    def __init__(self, path):
        self.data = open(path, 'rb').read()
        self.order = '<' if self.data[5] == 1 else '>'
        shoff, = self.u('I', 32)
        shnum, shstrndx = self.u('H', 48)[0], self.u('H', 50)[0]
        heads = [self.u('IIIIIIIIII', shoff + 40 * i) for i in range(shnum)]
        names = heads[shstrndx][4]
        self.sections = {}
        for i, h in enumerate(heads):
            self.sections[self.cstr(names + h[0])] = (i, h)
        self.symbols = []
        for h in heads:
            if h[1] == 2:  # SHT_SYMTAB
                strtab = heads[h[6]][4]
                for k in range(h[5] // 16):
                    name, value, size, info, other, shndx = self.u('IIIBBH', h[4] + 16 * k)
                    self.symbols.append((self.cstr(strtab + name), value, size, info, shndx))

    def u(self, fmt, at):
        return struct.unpack_from(self.order + fmt, self.data, at)

    def cstr(self, at):
        return self.data[at:self.data.index(b'\0', at)].decode()

    def symbol(self, name):
        for s in self.symbols:
            if s[0] == name:
                return s
        return None

    def word_at(self, section, address):
        h = self.sections[section][1]
        return self.u('I', h[4] + address - h[3])[0]


def run(argv, cwd):
    p = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    if p.returncode:
        raise RuntimeError('%s: status %d\n%s' % (argv[0], p.returncode, p.stdout))
    return p.stdout


def one_case(rng, kxbin, work, n):
    d = os.path.join(work, 'case%d' % n)
    os.makedirs(d, exist_ok=True)
    endian = rng.choice(['big', 'little'])
    count = rng.randint(3, 7)
    kept = [rng.random() < 0.5 for _ in range(count)]
    kept[rng.randrange(count)] = True
    bodies = [rng.choice(BODIES) for _ in range(count)]
    first_kept = kept.index(True)
    words = rng.randint(3, 8)
    src = ['int f%d(int a) { return %s; }' % (i, b) for i, b in enumerate(bodies)]
    src += ['const char *w%d = (const char *)f%d;' % (k, first_kept) for k in range(words)]
    open(os.path.join(d, 'u.c'), 'w').write('\n'.join(src) + '\n')
    calls = ' + '.join(['f%d(%d)' % (i, i) for i in range(count) if kept[i]] + ['(w%d != 0)' % k for k in range(words)])
    decls = ' '.join(['int f%d(int);' % i for i in range(count) if kept[i]] +
                     ['extern const char *w%d;' % k for k in range(words)])
    open(os.path.join(d, 'm.c'), 'w').write('%s\nint main(void) { return %s; }\n' % (decls, calls))
    env = dict(os.environ, KXC_LIB=kxbin, KXC_TMP=d, ORVEL_OPTS='-Pback,no_retry')
    for unit in ('u', 'm'):
        subprocess.run([os.path.join(kxbin, 'kxc'), '-nologo', '-cpu=kxb', '-endian=' + endian, '-optimize=1',
                        '-goptimize', unit + '.c', '-objectfile=' + unit + '.obj'], cwd=d, env=env, check=True,
                       stdout=subprocess.DEVNULL)
    before = Elf(os.path.join(d, 'u.obj'))
    funcs = [before.symbol('_f%d' % i) for i in range(count)]
    piece = before.sections['P'][1][5]
    relocations = before.sections['.relaD'][1]
    section_symbol = [k for k, s in enumerate(before.symbols) if s[0] == 'P' and s[3] & 0xF == 3][0]
    # Each word: (kind, function of a literal constant, place in the piece).
    plan, edits = [], []
    for k in range(relocations[5] // 12):
        offset, = before.u('I', relocations[4] + 12 * k)
        word = offset // 4
        if rng.random() < 0.5:
            i = rng.choice([j for j in range(count) if kept[j]])
            add = rng.randrange(0, funcs[i][2] + 1, 2)
            plan.append((word, 'L', i, funcs[i][1] + add))
            edits += ['rel:.relaD:%d:sym=%d' % (k, before.symbols.index(funcs[i])), 'word:.relaD:%d=%d' % (12 * k + 8, add)]
        else:
            place = rng.randrange(2, piece, 2)
            plan.append((word, 'S', None, place))
            edits += ['rel:.relaD:%d:sym=%d' % (k, section_symbol), 'word:.relaD:%d=%d' % (12 * k + 8, place)]
    run([sys.executable, os.path.join(HERE, 'elfpatch.py'), 'u.obj', 'p.obj'] + edits, d)
    out = run([os.path.join(kxbin, 'ravbind'), '-nologo', 'm.obj', 'p.obj', '-form=absolute', '-start=P,D/1000',
               '-entry=_main', '-optimize=symbol_delete', '-message', '-output=p.abs'], d)
    after = Elf(os.path.join(d, 'p.abs'))
    # The unit's piece follows main's, at P's alignment.
    main_now = after.symbol('_main')
    start_new = (main_now[1] + main_now[2] + 3) // 4 * 4
    new = {}
    for i in range(count):
        s = after.symbol('_f%d' % i)
        if kept[i] != (s is not None):
            return 'FAIL case %d: f%d %s' % (n, i, 'kept' if s else 'deleted')
        if s:
            new[i] = s[1]
    # Message 5 names the relocation's symbol and the old offset, once per
    # relocation: a count per text.
    told = collections.Counter((int(f), int(o, 16)) for f, o in re.findall(r'L0005 .*"-"D"-"_f(\d+)\+(0x[0-9a-f]+)"', out))
    reset_texts = collections.Counter()
    failures, resets = [], collections.Counter()
    for word, kind, owner, place in plan:
        got = after.word_at('D', after.symbol('_w%d' % word)[1])
        holder = [i for i in range(count) if funcs[i][1] <= place < funcs[i][1] + funcs[i][2]]
        key = (owner, place - funcs[owner][1]) if kind == 'L' else None
        shown = key in told
        if not holder:  # the piece's end: behind the last function
            want = new[owner] + place - funcs[owner][1] if kind == 'L' else None
            ok = want is None or got == want
        elif kept[holder[0]]:
            want = new[holder[0]] + place - funcs[holder[0]][1]
            ok = got == want and not shown
        else:
            want = new[owner] if kind == 'L' else start_new
            ok = got == want and (kind == 'S' or shown)
            if ok:
                resets[kind] += 1
                if kind == 'L':
                    reset_texts[key] += 1
                # A deleted run whose bytes are no multiple of P's alignment
                # leaves some of its room as fill.
                a = b = holder[0]
                while a > 0 and not kept[a - 1]:
                    a -= 1
                while b + 1 < count and not kept[b + 1]:
                    b += 1
                resets['F'] += (funcs[b][1] + funcs[b][2] - funcs[a][1]) % 4 != 0
        if not ok:
            failures.append('w%d %s place %#x: %#x, not %s' % (word, kind, place, got,
                                                                  '%#x' % want if want is not None else 'that'))
    if told != reset_texts and not failures:
        failures.append('messages 5 %s for the reset literal constants %s' % (dict(told), dict(reset_texts)))
    if failures:
        return 'FAIL case %d (%s, %s): %s' % (n, endian, ''.join('k' if x else 'd' for x in kept), '; '.join(failures))
    return 'PASS case %d: %d words, reset %d literal, %d section (%d where fill stays)' % (
        n, len(plan), resets['L'], resets['S'], resets['F'])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kxbin', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--cases', type=int, default=10)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    failed = 0
    resets = collections.Counter()
    for n in range(a.cases):
        line = one_case(rng, os.path.abspath(a.kxbin), os.path.abspath(a.work), n)
        print(line)
        failed += line.startswith('FAIL')
        m = re.search(r'reset (\d+) literal, (\d+) section \((\d+)', line)
        for k, v in zip('LSF', m.groups() if m else ()):
            resets[k] += int(v)
    print('%d cases, %d failed; reset %d literal and %d section constants, %d where fill stays' % (
        a.cases, failed, resets['L'], resets['S'], resets['F']))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
