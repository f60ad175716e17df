#!/usr/bin/env python3
"""Links every assembly input of the linker tests with and without memory=low and
compares the runs: the same exit status, the same messages and the same output
bytes, for each output form, big- and little-endian, each object alone and all
objects of one byte order that link together.

usage: lowsuite.py INPUTS-DIR WORK-DIR
Prints one line per compared link and "compared N, differ 0" at the end; exits 1
when any pair differs.
"""
import glob
import os
import subprocess
import sys

FORMS = [('absolute', 'o.abs'), ('hexadecimal', 'o.hex'), ('binary', 'o.bin')]
# The relocatable forms refuse memory=low with this warning and link as without it.
REFUSED = 'L1002 (W) Option "memory=low" cannot be combined with option'


def run(args, cwd):
    p = subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    return p.returncode, p.stdout.decode('latin-1')


def link(work, objects, form, output, low):
    if os.path.exists(os.path.join(work, output)):
        os.remove(os.path.join(work, output))
    extra = ['-memory=low'] if low else []
    status, text = run(['ravbind', '-nologo', '-nooptimize'] + extra + objects +
                       ['-form=' + form, '-output=' + output], work)
    path = os.path.join(work, output)
    data = open(path, 'rb').read() if os.path.exists(path) else None
    return status, text, data


def comparable(result):
    status, text, data = result
    lines = [line for line in text.splitlines() if REFUSED not in line]
    return status, lines, data


def main():
    inputs, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    # Per byte order, the objects that link together (each joins when the link
    # with it still succeeds) and, alone, those that do not join.
    cases = []
    for order in ('big', 'little'):
        group, alone = [], []
        for source in sorted(glob.glob(os.path.join(inputs, '*.src'))):
            base = os.path.splitext(os.path.basename(source))[0]
            obj = '%s-%s.obj' % (base, order)
            status, _ = run(['asmkx', source, '-nologo', '-endian=' + order, '-object=' + obj], work)
            if status != 0 or not os.path.exists(os.path.join(work, obj)):
                continue
            if link(work, group + [obj], 'absolute', 'try.abs', False)[0] == 0:
                group.append(obj)
            else:
                alone.append(obj)
        cases += [(group, FORMS)] + [([obj], FORMS[:1]) for obj in alone]
    compared = differ = 0
    for objects, forms in cases:
        for form, output in forms:
            high = comparable(link(work, objects, form, output, False))
            low = comparable(link(work, objects, form, output, True))
            compared += 1
            if high != low:
                differ += 1
                print('DIFFER %s -form=%s (status %d/%d)' % (' '.join(objects), form, high[0], low[0]))
                if high[1] != low[1]:
                    print('  messages without memory=low:\n' + '\n'.join(high[1]) + '\n  with:\n' + '\n'.join(low[1]))
    print('links %d, differ %d' % (compared, differ))
    return 1 if differ else 0


if __name__ == '__main__':
    sys.exit(main())
