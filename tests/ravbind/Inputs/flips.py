#!/usr/bin/env python3
"""Links copies of a good object with one section damaged and judges each link
against the undamaged one.

usage: flips.py RAVBIND COUNT SEED --sections=NAME[,NAME...] [--table]
                OBJECT [PARTNER...] -- [RAVBIND OPTIONS...]

The undamaged OBJECT is linked first with its PARTNERs and the options; it
must link with status 0.  Then COUNT copies, named damaged.obj, each have one
bit of one of the named sections flipped (section and bit drawn from SEED);
with --table each named section is also zeroed and given the size 0, one copy
each.  Every damaged link must end in status 0 with "Completed" or status 1
with "Abort", never an internal error (L4000) or a sanitizer report; a link
that fails must give a numbered message (E or F) that names damaged.obj, the
file the link read, and leave no output; a link that succeeds must give an
output whose loaded image (entry point, and address, size and contents of
every allocated section) is the undamaged link's.  Prints one line per outcome
(the message numbers) with its count, then the failures; exits 1 when there is
one.
"""
import os
import random
import re
import struct
import subprocess
import sys

DAMAGED = 'damaged.obj'


def headers(data):
    order = '<' if data[5] == 1 else '>'
    shoff, = struct.unpack_from(order + 'I', data, 32)
    shentsize, shnum, shstrndx = struct.unpack_from(order + 'HHH', data, 46)
    out = [struct.unpack_from(order + '10I', data, shoff + k * shentsize) + (shoff + k * shentsize,)
           for k in range(shnum)]
    names = out[shstrndx][4]
    named = []
    for h in out:
        name = data[names + h[0]:data.index(b'\0', names + h[0])].decode('latin-1')
        named.append((name, h))
    return order, named


def image(path):
    """The loaded image of an absolute file: entry, and each allocated section."""
    data = open(path, 'rb').read()
    order, named = headers(data)
    entry, = struct.unpack_from(order + 'I', data, 24)
    out = [('entry', entry)]
    for name, h in named:
        kind, flags, addr, offset, size = h[1], h[2], h[3], h[4], h[5]
        if flags & 2:  # SHF_ALLOC
            out.append((name, addr, size, b'' if kind == 8 else data[offset:offset + size]))
    return out


def run(ravbind, args):
    try:
        p = subprocess.run([ravbind, '-nologo'] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           timeout=60)
    except subprocess.TimeoutExpired:
        return 'timeout', ''
    return p.returncode, p.stdout.decode('latin-1')


def main():
    args = sys.argv[1:]
    ravbind, count, seed = args[0], int(args[1]), int(args[2])
    rest = args[3:]
    split = rest.index('--') if '--' in rest else len(rest)
    mine, options = rest[:split], rest[split + 1:]
    sections = next(a for a in mine if a.startswith('--sections='))[len('--sections='):].split(',')
    table = '--table' in mine
    files = [a for a in mine if not a.startswith('--')]
    obj, partners = files[0], files[1:]
    good = open(obj, 'rb').read()
    order, named = headers(good)
    targets = [(n, h) for n, h in named if n in sections]
    missing = set(sections) - {n for n, _ in targets}
    if missing:
        sys.exit('no section %s in %s' % (', '.join(sorted(missing)), obj))

    def link(path, output):
        if os.path.exists(output):
            os.remove(output)
        return run(ravbind, [path] + partners + ['-output=' + output] + options)

    status, text = link(obj, 'good.abs')
    if status != 0:
        sys.exit('the undamaged link fails: status %s: %s' % (status, text))
    expected = image('good.abs')

    cases = []
    if table:
        for n, h in targets:
            cases.append(('%s zeroed' % n, 'zero', h))
            cases.append(('%s size 0' % n, 'size0', h))
    rng = random.Random(seed)
    with_bytes = [(n, h) for n, h in targets if h[5]]
    for _ in range(count):
        n, h = rng.choice(with_bytes)
        at, bit = rng.randrange(h[5]), rng.randrange(8)
        cases.append(('%s+%#x bit %d' % (n, at, bit), (at, bit), h))

    tally, failures = {}, []
    for label, how, h in cases:
        bad = bytearray(good)
        if how == 'zero':
            bad[h[4]:h[4] + h[5]] = bytes(h[5])
        elif how == 'size0':
            struct.pack_into(order + 'I', bad, h[10] + 20, 0)
        else:
            bad[h[4] + how[0]] ^= 1 << how[1]
        open(DAMAGED, 'wb').write(bad)
        status, text = link(DAMAGED, 'damaged.abs')
        numbers = re.findall(r'\*\* L(\d{4}) \((.)\) ([^\n]*)', text)
        key = ' '.join(n for n, _, _ in numbers) or '-'
        why = []
        if 'Internal error' in text:
            why.append('internal error')
        if 'Sanitizer' in text or 'runtime error:' in text:
            why.append('sanitizer report')
        if not ((status == 0 and 'Completed' in text) or (status == 1 and 'Abort' in text)):
            why.append('ended with status %s' % status)
        if status == 1:
            if os.path.exists('damaged.abs'):
                why.append('output left')
            if not any(s in 'EF' and ('"%s"' % DAMAGED in t or '/%s"' % DAMAGED in t) for _, s, t in numbers):
                why.append('no numbered message names %s' % DAMAGED)
        elif status == 0 and os.path.exists('damaged.abs') and image('damaged.abs') != expected:
            why.append('output differs from the undamaged link')
            key += ' (differs)'
        tally[key] = tally.get(key, 0) + 1
        if why:
            failures.append('%s: %s: %s' % (label, ', '.join(why), text.strip().replace('\n', ' | ')[:300]))
    for key in sorted(tally, key=lambda k: (-tally[k], k)):
        print('%5d  %s' % (tally[key], key))
    print('cases %d, failures %d' % (len(cases), len(failures)))
    for f in failures:
        print('FAIL ' + f)
    sys.exit(1 if failures else 0)


main()
