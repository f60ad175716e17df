"""Links each program (its object and dwarf-out.obj) twice, the second time
with the given options, decodes both modules with llvm-dwarfdump and readelf,
and compares the decoded tables that the options must not change.

usage: dwarf-tables.py OPTIONS-A -- OPTIONS-B -- TABLE,... -- PROGRAM...
TABLE: rows (the decoded line rows), frames (CIEs and FDEs), aranges, loc.
Prints one line per program and table ("<program> <table> same" or "differ"),
every warning of the readers, and fails when a link fails or a table differs.
"""
import re
import subprocess
import sys


def split(args):
    parts, cur = [], []
    for a in args:
        if a == '--':
            parts.append(cur)
            cur = []
        else:
            cur.append(a)
    parts.append(cur)
    return parts


def link(program, options, output):
    p = subprocess.run(['ravbind', '-nologo', program + '.obj', 'dwarf-out.obj', '-start=P,C,D,B/1000',
                        '-output=' + output] + options, capture_output=True, text=True)
    if p.returncode != 0 or 'Completed' not in p.stdout:
        sys.exit('%s: link %s failed:\n%s' % (program, ' '.join(options), p.stdout))
    for line in p.stdout.splitlines():
        # The start option names every section a program may have.
        if re.search(r'L\d{4}', line) and 'L1100' not in line:
            print(program, 'message:', line)


def dump(module, flag):
    p = subprocess.run(['llvm-dwarfdump', flag, module], capture_output=True, text=True)
    for line in p.stderr.splitlines():
        if 'No available targets' not in line:
            print(module, 'warning:', line)
    return p.stdout


def readelf(module):
    p = subprocess.run(['readelf', '--debug-dump=info,abbrev,rawline,decodedline,frames,aranges,pubnames,loc',
                        module], capture_output=True, text=True)
    for line in p.stderr.splitlines():
        print(module, 'warning:', line)


def table(module, kind):
    if kind == 'rows':
        return [l for l in dump(module, '--debug-line').splitlines() if l.startswith('0x')]
    if kind == 'frames':
        return [l for l in dump(module, '--debug-frame').splitlines()[1:] if l.strip()]
    if kind == 'loc':
        return [l for l in dump(module, '--debug-loc').splitlines()[1:] if l.strip()]
    if kind == 'aranges':
        return [l for l in dump(module, '--debug-aranges').splitlines()[1:] if l.strip()]
    sys.exit('unknown table ' + kind)


first, second, kinds, programs = split(sys.argv[1:])
bad = 0
for program in programs:
    a, b = program + '-a.abs', program + '-b.abs'
    link(program, first, a)
    link(program, second, b)
    readelf(a)
    readelf(b)
    for kind in kinds[0].split(','):
        ta, tb = table(a, kind), table(b, kind)
        same = ta == tb and len(ta) > 0
        print(program, kind, 'same' if same else 'differ')
        if not same:
            bad += 1
            for x, y in zip(ta, tb):
                if x != y:
                    print('  ', x, '\n  ', y)
                    break
sys.exit(1 if bad else 0)
