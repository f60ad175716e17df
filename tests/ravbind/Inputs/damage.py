#!/usr/bin/env python3
"""Damages one field of a good library, absolute file or object at a time and
checks what the linker makes of each copy.

usage: damage.py library LIB COUNT SEED --object=OBJ --refs=OBJ
       damage.py absolute ABS COUNT SEED
       damage.py object OBJ COUNT SEED [--partner=OBJ]

The fields are those that say where things are and how many there are:
library: the header's attribute, processor kind, byte order, member count and
string-table place; each directory entry's name block and image (offset and
size); the names of the string table (a module named as another, a symbol's
name changed, a string cut or run on); the section indices and names of the
members' symbols.  absolute: the ELF header's table places and counts, every
field of every program header and section header.  object: the section
headers' sizes, offsets, links and alignments, the header's counts and the
symbols' section indices.  A member's time and an absolute file's entry
address are values, not places, and are left alone.

Each copy goes through the runs of its kind, and each run, compared with the
same run on the good file, must either give the same outputs (status 0), or
end in error (status 1) with its numbered messages and write no output: the
damaged file refused by name (2200 or 2201; 2301 for a library two of whose
modules share one name; 3110 or 3111 for a processor kind or byte order that
cannot be the run's), or what the damage made of it (2131 for a module the
library no longer names, 2310 for a symbol a link then finds nowhere).  An object run that completes must write no more than a small file
(an alignment is no reason for megabytes of fill).  Never an internal error,
a crash, a hang or a different output with status 0.  Prints one line per
outcome with its count, then the failures; exits 1 when there is one.
"""
import os
import random
import re
import shutil
import struct
import subprocess
import sys

RAVBIND = os.environ.get('RAVBIND', 'ravbind')


def run(args, cwd):
    try:
        p = subprocess.run([RAVBIND, '-nologo'] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=60)
    except subprocess.TimeoutExpired:
        return 'timeout', ''
    return p.returncode, p.stdout.decode('latin-1')


class Elf:
    """Field places of a 32-bit ELF image."""

    def __init__(self, data, base=0):
        self.data, self.base = data, base
        self.order = '<' if data[base + 5] == 1 else '>'

    def get(self, at, width):
        return struct.unpack_from(self.order + {1: 'B', 2: 'H', 4: 'I'}[width], self.data, self.base + at)[0]

    def sections(self):
        shoff, shnum = self.get(32, 4), self.get(48, 2)
        return [shoff + 40 * i for i in range(shnum)]

    def program_headers(self):
        phoff, phnum = self.get(28, 4), self.get(44, 2)
        return [phoff + 32 * i for i in range(phnum)]

    def symbols(self):
        for at in self.sections():
            if self.get(at + 4, 4) == 2:
                offset, size = self.get(at + 16, 4), self.get(at + 20, 4)
                return [offset + 16 * k for k in range(1, size // 16)]
        return []


def values(rng, old, width, near=()):
    mask = (1 << (8 * width)) - 1
    pool = [0, 1, old + 1, old - 1, old + 4, old - 4, old * 2, mask, rng.randrange(mask + 1)] + list(near)
    v = rng.choice(pool) & mask
    return v if v != old else (old + 1) & mask


def mutate_library(good, rng):
    """One field of a library: (description, bytes)."""
    data = bytearray(good)
    order = '<' if data[6] == 1 else '>'
    get = lambda at: struct.unpack_from(order + 'I', data, at)[0]
    put = lambda at, v: struct.pack_into(order + 'I', data, at, v & 0xFFFFFFFF)
    count, strings = get(8), get(12)
    entries = [[get(20 + 20 * i + 4 * f) for f in range(4)] for i in range(count)]
    kind = rng.randrange(10)
    if kind == 0:
        # (a user library made a system one is another good library)
        field = rng.choice([4, 5, 6])
        choices = (0, 3, 0xFF) if field == 4 else (0, 1, 2, 3, 5, 13, 14, 0xFF)
        data[field] = rng.choice([v for v in choices if v != data[field]])
        return 'header byte %d' % field, data
    if kind == 1:
        field = rng.choice([8, 12, 16])
        put(field, values(rng, get(field), 4, [count - 1, count + 1, 20, 20 + 20 * (count - 1)]))
        return 'header word %d' % field, data
    if kind <= 4:
        i, f = rng.randrange(count), rng.randrange(4)
        other = [e[f] for e in entries]
        put(20 + 20 * i + 4 * f, values(rng, entries[i][f], 4, other + other))
        return 'entry %d field %d' % (i, f), data
    if kind <= 6:
        # a name: another module's, one character of a symbol's, a NUL more or one less
        i = rng.randrange(count)
        offset, size = entries[i][0], entries[i][1]
        block = data[strings + offset:strings + offset + size]
        name = bytes(block[:block.index(0)])
        how = rng.randrange(4)
        if how == 0:
            others = [j for j in range(count) if j != i]
            j = rng.choice(others) if others else i
            theirs = bytes(data[strings + entries[j][0]:strings + entries[j][0] + entries[j][1]])
            theirs = theirs[:theirs.index(0)]
            if len(theirs) == len(name) and theirs != name:
                data[strings + offset:strings + offset + len(name)] = theirs
                return 'module %d named as module %d' % (i, j), data
            how = 1
        if how == 1 and len(block) > len(name) + 2:
            at = rng.randrange(len(name) + 1, len(block) - 1)
            if block[at] != 0:
                data[strings + offset + at] = ord('Q') if block[at] != ord('Q') else ord('R')
                return 'module %d symbol name byte %d' % (i, at), data
        if how == 2:
            data[strings + offset + rng.randrange(size)] = 0
            return 'module %d name block NUL' % i, data
        data[strings + offset + size - 1] = ord('Z')
        return 'module %d name block runs on' % i, data
    # a symbol of a member
    i = rng.randrange(count)
    if data[entries[i][2]:entries[i][2] + 4] != b'\x7fELF':
        return mutate_library(good, rng)
    elf = Elf(data, entries[i][2])
    symbols = elf.symbols()
    if not symbols:
        return mutate_library(good, rng)
    # (another section, the absolute or the common index or another name
    # would make another good object: only indices and names no object has)
    e = rng.choice(symbols)
    if rng.random() < 0.7:
        shnum = len(elf.sections())
        v = rng.choice([0xFF00, 0xFF1F, 0xFFF0, 0xFFFF, shnum, shnum + 0x90])
        struct.pack_into(elf.order + 'H', data, entries[i][2] + e + 14, v)
        return 'member %d symbol section index 0x%x' % (i, v), data
    for at in elf.sections():
        if elf.get(at + 4, 4) == 2:
            strtab = elf.sections()[elf.get(at + 24, 4)]
            size = elf.get(strtab + 20, 4)
    v = rng.choice([size, size + 100, 0xFFFFFFFF])
    struct.pack_into(elf.order + 'I', data, entries[i][2] + e, v)
    return 'member %d symbol name past its table' % i, data


def mutate_fields(good, rng, fields):
    data = bytearray(good)
    elf = Elf(data)
    name, at, width = rng.choice(fields(elf))
    old = elf.get(at, width)
    v = values(rng, old, width, [len(data), 0x80000000, 0x100000, 0x10000, 3])
    struct.pack_into(elf.order + {1: 'B', 2: 'H', 4: 'I'}[width], data, at, v)
    return '%s = 0x%x' % (name, v), data


def absolute_fields(elf):
    out = [('e_%s' % n, at, w) for n, at, w in (('phoff', 28, 4), ('shoff', 32, 4), ('phentsize', 42, 2),
                                               ('phnum', 44, 2), ('shentsize', 46, 2), ('shnum', 48, 2),
                                               ('shstrndx', 50, 2))]
    for k, ph in enumerate(elf.program_headers()):
        out += [('ph%d.%s' % (k, n), ph + 4 * f, 4)
                for f, n in enumerate(('type', 'offset', 'vaddr', 'paddr', 'filesz', 'memsz', 'flags', 'align'))]
    for k, sh in enumerate(elf.sections()[1:], 1):
        out += [('sh%d.%s' % (k, n), sh + 4 * f, 4)
                for f, n in enumerate(('name', 'type', 'flags', 'addr', 'offset', 'size', 'link', 'info', 'align',
                                       'entsize'))]
    return out


def object_fields(elf):
    out = [('e_shnum', 48, 2), ('e_shstrndx', 50, 2)]
    for k, sh in enumerate(elf.sections()[1:], 1):
        out += [('sh%d.%s' % (k, n), sh + 4 * f, 4)
                for f, n in ((4, 'offset'), (5, 'size'), (6, 'link'), (7, 'info'), (8, 'align'), (8, 'align'))]
    out += [('sym@%d.shndx' % e, e + 14, 2) for e in elf.symbols()]
    return out


def outcome(kind, args, outputs, damaged, cwd, reference):
    """The run's outcome: (key, failure text or None)."""
    for f in outputs:
        if os.path.exists(os.path.join(cwd, f)):
            os.remove(os.path.join(cwd, f))
    status, text = run(args, cwd)
    numbers = [n for n, level in re.findall(r'\*\* L(\d{4}) \((.)\)', text) if level in 'EF-']
    form = [a for a in args if a.startswith('-form=')]
    key = '%s %s' % (form[0] if form else 'link', ' '.join(numbers) or 'ok')
    if status == 'timeout':
        return key, 'hangs'
    if 'L4000' in text or status not in (0, 1):
        return key, 'status %s: %s' % (status, text.strip().replace('\n', ' | ')[:300])
    written = {f: open(os.path.join(cwd, f), 'rb').read() for f in outputs if os.path.exists(os.path.join(cwd, f))}
    if status == 1:
        if not numbers:
            return key, 'failed without an error: %s' % text.strip().replace('\n', ' | ')[:300]
        if written:
            return key, 'refused, but wrote %s' % ', '.join(sorted(written))
        return key, None
    if kind == 'object':
        big = [f for f, b in written.items() if len(b) > 1 << 20]
        return key, ('completed with %s of %d bytes' % (big[0], len(written[big[0]])) if big else None)
    if numbers:
        return key, 'completed after an error: %s' % text.strip().replace('\n', ' | ')[:300]
    for f, b in written.items():
        if f.endswith('.lbp'):
            b = b.split(b'\n', 1)[-1]  # the title line holds the time of the run
        if b != reference.get(f):
            return key, 'completed with another %s than the good file gives' % f
    if set(written) != set(reference):
        return key, 'completed with outputs %s, not %s' % (sorted(written), sorted(reference))
    return key, None


def main():
    mode, good_name, count, seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    opts = dict(a[2:].split('=', 1) for a in sys.argv[5:] if a.startswith('--'))
    good = open(good_name, 'rb').read()
    here = os.path.abspath('.')
    work = os.path.join(here, 'damage-%s-%d' % (mode, seed))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    ext = {'library': '.lib', 'absolute': '.abs', 'object': '.obj'}[mode]
    damaged = 'x' + ext
    if mode == 'library':
        refs = os.path.join(here, opts['refs'])
        replace = os.path.join(here, opts['object'])
        order = '<' if good[6] == 1 else '>'
        strings = struct.unpack_from(order + 'I', good, 12)[0]
        members = struct.unpack_from(order + 'I', good, 8)[0]
        names = [struct.unpack_from(order + 'I', good, 20 + 20 * i)[0] for i in (0, members - 1)]
        first, last = (good[strings + n:good.index(0, strings + n)].decode() for n in names)
        runs = [(['-form=library', '-library=' + damaged, '-list=x.lbp', '-show'], ['x.lbp']),
                (['-form=library', '-library=' + damaged, '-list=m.lbp', '-show', '-memory=low'], ['m.lbp']),
                (['-form=object', '-library=' + damaged, '-extract=' + first, '-output=o.obj'], ['o.obj']),
                (['-form=object', '-library=' + damaged, '-extract=' + last, '-output=z.obj'], ['z.obj']),
                (['-form=library', '-library=' + damaged, '-replace=' + replace, '-output=o.lib'], ['o.lib', 'o.lbk']),
                ([refs, '-library=' + damaged, '-form=absolute', '-start=P,C,D,B/1000', '-output=o.abs'], ['o.abs'])]
        mutate = mutate_library
    elif mode == 'absolute':
        runs = [(['-form=' + f, damaged, '-output=o.' + e], ['o.' + e])
                for f, e in (('hex', 'hex'), ('stype', 'mot'), ('binary', 'bin'))]
        mutate = lambda g, r: mutate_fields(g, r, absolute_fields)
    else:
        partner = [os.path.join(here, opts['partner'])] if 'partner' in opts else []
        runs = [([damaged] + partner + ['-form=relocate', '-output=o.rel'], ['o.rel']),
                ([damaged] + partner + ['-form=absolute', '-start=P,C,D,B/1000', '-output=o.abs'], ['o.abs']),
                (['-form=library', damaged, '-output=o.lib'], ['o.lib'])]
        mutate = lambda g, r: mutate_fields(g, r, object_fields)
    open(os.path.join(work, damaged), 'wb').write(good)
    reference = {}
    for args, outputs in runs:
        status, text = run(args, work)
        if status != 0:
            sys.exit('the good file fails %s: %s' % (' '.join(args), text))
        for f in outputs:
            if os.path.exists(os.path.join(work, f)):
                b = open(os.path.join(work, f), 'rb').read()
                reference[f] = b.split(b'\n', 1)[-1] if f.endswith('.lbp') else b
                os.remove(os.path.join(work, f))
    rng = random.Random(seed)
    tally, failures = {}, []
    for n in range(count):
        what, bad = mutate(good, rng)
        open(os.path.join(work, damaged), 'wb').write(bad)
        for args, outputs in runs:
            ref = {f: reference[f] for f in outputs if f in reference}
            key, failure = outcome(mode, args, outputs, damaged, work, ref)
            tally[key] = tally.get(key, 0) + 1
            if failure:
                kept = 'failed-%d%s' % (n, ext)
                open(os.path.join(here, kept), 'wb').write(bad)
                failures.append('%s (%s, kept as %s): %s: %s' % (' '.join(args), what, kept, key, failure))
    for key in sorted(tally, key=lambda k: (-tally[k], k)):
        print('%5d  %s' % (tally[key], key))
    print('copies %d, runs %d, failures %d' % (count, sum(tally.values()), len(failures)))
    for f in failures:
        print('FAIL ' + f)
    shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if failures else 0)


main()
