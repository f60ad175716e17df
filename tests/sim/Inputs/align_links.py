"""Links each program that run_programs.py built to an object (--object) once
more with its code section's alignment set to each value given, with and
without the link-time optimizer, and runs both on kxsim: the two runs must
give one output.  The alignment is written into the object's section header,
so the optimizer meets a unit whose code piece asks for it."""
import argparse
import os
import shutil
import struct
import subprocess
import sys


def set_alignment(path, name, align):
    b = bytearray(open(path, 'rb').read())
    e = '>' if b[5] == 2 else '<'
    shoff, = struct.unpack_from(e + 'I', b, 32)
    size, count, names = struct.unpack_from(e + 'HHH', b, 46)
    strings, = struct.unpack_from(e + 'I', b, shoff + names * size + 16)
    found = False
    for i in range(count):
        h = shoff + i * size
        n, = struct.unpack_from(e + 'I', b, h)
        if bytes(b[strings + n:b.index(0, strings + n)]) == name:
            struct.pack_into(e + 'I', b, h + 32, align)
            found = True
    open(path, 'wb').write(b)
    return found


def run_link(a, lib, obj, out, option):
    argv = [os.path.join(a.kxbin, 'ravbind'), '-nologo'] + [os.path.join(lib, o) for o in ('stc.obj', 'io.obj', 'out.obj')]
    argv += [obj, '-library=' + os.path.join(lib, 'c.lib'), '-form=absolute', '-start=P,C,D,R,B/1000,S/100000',
             '-entry=_start', '-output=' + out, option]
    if subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
        return None
    return out


def simulate(a, cpu, image):
    if image is None:
        return 'no link'
    r = subprocess.run([a.kxsim, '-cpu=' + cpu, image], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    return r.stdout.decode('latin-1') + 'status %d\n' % r.returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kxbin', required=True)
    ap.add_argument('--kxsim', required=True)
    ap.add_argument('--work', required=True)
    ap.add_argument('--configs', required=True)
    ap.add_argument('--alignments', required=True)
    ap.add_argument('--optimize', default='-optimize')
    ap.add_argument('--items', help='comma-separated: one optimized link per item alone (-optimize=<item>), named in the line')
    ap.add_argument('programs', nargs='+')
    a = ap.parse_args()
    options = a.items.split(',') if a.items else ['']
    bad = 0
    for cfg in a.configs.split(','):
        cpu, order = cfg.split('-')[:2]
        lib = os.path.join(a.work, 'lib-%s-%s' % (cpu, order))
        for prog in a.programs:
            where = os.path.join(a.work, prog, cfg)
            for align in (int(x) for x in a.alignments.split(',')):
                obj = os.path.join(where, 'a%d.obj' % align)
                shutil.copyfile(os.path.join(where, 'p.obj'), obj)
                if not set_alignment(obj, b'P', align):
                    print('NOSECTION %s %s %d' % (prog, cfg, align))
                    bad += 1
                    continue
                plain = simulate(a, cpu, run_link(a, lib, obj, os.path.join(where, 'a%d-plain.abs' % align), '-nooptimize'))
                for item in options:
                    option = '-optimize=' + item if item else a.optimize
                    name = 'a%d-opt%s.abs' % (align, '-' + item if item else '')
                    opt = simulate(a, cpu, run_link(a, lib, obj, os.path.join(where, name), option))
                    same = plain == opt and not plain.startswith('no link')
                    bad += not same
                    print(('%s %s %s %d %s' % ('SAME' if same else 'DIFFER', prog, cfg, align, item)).rstrip())
    sys.exit(1 if bad else 0)


main()
