#!/usr/bin/env python3
"""Round trip of the C-source form of the LIL: compile each program with
-Plilgen,ldump=TRUE (every function's LIL written as C, lil_make_<name>),
compile each written file again with -Plilgen,lil_make=TRUE and compare the
function's assembly with the first compilation's.  Prints one line per
function (same, other, error, nocompile) and the counts; with --require-same
it fails when a function it names (or, with 'all', any function) is not the
same.

  il_round_trip.py --kxbin=DIR --include=DIR [--opt=1] [--cpu=kxbf]
                   [--endian=big] [--work=DIR] [--show] prog.c ...
"""
import argparse, os, re, shutil, subprocess, sys, tempfile

LABEL = re.compile(r'\bL\d+\b')
POOLREF = re.compile(r'\bL\d+(\+\d+)?(?=,)')


def body(asm, name):
    """The lines of one function's code: from its label to the next
    function, section or end; labels renamed in order of appearance and the
    literal-pool loads named by the word they load."""
    lines = asm.splitlines()
    start = None
    for i, l in enumerate(lines):
        # a static function's label is __$name
        if l.startswith(('_' + name + ':', '__$' + name + ':')):
            start = i
            break
    if start is None:
        return None
    out = []
    for l in lines[start + 1:]:
        if re.match(r'^_[\w$]+:\s+; function:', l) or l.lstrip().startswith(('.SECTION', '.END')):
            break
        if l.lstrip().startswith(';'):
            out.append(l.rstrip())
            continue
        code, _, note = l.partition(';')
        # a literal-pool load: the offset into the pool depends on what the
        # other functions of the unit put there; the comment names the word
        m = POOLREF.search(code)
        if m and note.strip():
            # a static variable of a function is declared at file scope by
            # the written file: its name loses the function's number
            word = re.sub(r'\$\d+\b', '', note.strip().replace('__$', '_'))
            code = code[:m.start()] + '=' + word + code[m.end():]
        out.append(code.rstrip())
    # the literal pool: where it stands depends on the rest of the unit (the
    # first compilation may put a function's pool after the next function),
    # so only the code is compared; the pool's words are named by it
    pool = []
    code = []
    for i, l in enumerate(out):
        t = l.strip()
        if t.startswith(('.DATA', '.RES', '.ALIGN')):
            pool.append(t)
        elif re.match(r'^L\d+:$', t) and i + 1 < len(out) and out[i + 1].strip().startswith(('.DATA', '.RES', '.ALIGN')):
            continue
        else:
            code.append(l)
    out = code
    names = {}

    def rename(m):
        return names.setdefault(m.group(0), 'L#%d' % len(names))
    # the written file defines a static function as an external one: its
    # name loses the static prefix
    return [LABEL.sub(rename, l).replace('__$' + name, '_' + name) for l in out if l.strip()]


def run(argv, cwd, env):
    p = subprocess.run(argv, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    return p.returncode, p.stdout.decode('cp932', 'replace')


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kxbin', required=True)
    ap.add_argument('--include', default='')
    ap.add_argument('--opt', default='1')
    ap.add_argument('--cpu', default='kxbf')
    ap.add_argument('--endian', default='big')
    ap.add_argument('--work')
    ap.add_argument('--show', action='store_true', help='print the differing lines of "other"')
    ap.add_argument('--require-same', action='append', default=[],
                    help='prog:function[,function...] that must come back the same (or "all")')
    ap.add_argument('programs', nargs='+')
    a = ap.parse_args()
    # prog:f,g names the functions f and g of prog
    required = set()
    for r in a.require_same:
        prog, _, fns = r.partition(':')
        required.update([prog + ':' + f for f in fns.split(',')] if fns else [prog])
    seen = set()
    work = a.work or tempfile.mkdtemp()
    kxc = os.path.join(a.kxbin, 'kxc')
    counts = {}
    failed = []
    for prog in a.programs:
        pname = os.path.splitext(os.path.basename(prog))[0]
        d = os.path.join(work, pname)
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(os.path.join(d, 'tmp'))
        env = dict(os.environ, KXC_LIB=a.kxbin, KXC_TMP=os.path.join(d, 'tmp'))
        common = ['-nologo', '-cpu=' + a.cpu, '-endian=' + a.endian, '-optimize=' + a.opt, '-code=asmcode']
        inc = ['-include=' + a.include] if a.include else []
        # the calls keep their callees in the call: the C form writes the
        # address of a runtime routine loaded into a temporary by its
        # assembly name, which reads back as a C name (another symbol)
        direct = ' -Plilgen,kx_temp_call=FALSE'
        # the binding of an operand that dies to its operation's result
        # chooses between equal registers in the order of the allocator's
        # variables, which the C form numbers otherwise
        direct += ' -Plopt,bound_reg_when_last_use_point=FALSE'
        env['ORVEL_OPTS'] = '-Pback,no_retry -Plilgen,ldump=TRUE' + direct
        rc, out = run([kxc] + common + ['-strict_ansi'] + inc + ['-objectfile=first.src',
                      os.path.abspath(prog)], d, env)
        if rc != 0:
            print('%s: the first compilation failed: %s' % (pname, out.strip().splitlines()[-1:]))
            failed.append(pname)
            continue
        first = open(os.path.join(d, 'first.src'), encoding='latin-1').read()
        env['ORVEL_OPTS'] = '-Pback,no_retry -Plilgen,lil_make=TRUE' + direct
        for f in sorted(os.listdir(d)):
            if not f.startswith('lil_make_'):
                continue
            fn = f[len('lil_make_'):]
            src = 'rt_' + fn + '.c'
            shutil.copy(os.path.join(d, f), os.path.join(d, src))
            rc, out = run([kxc] + common + ['-objectfile=rt_' + fn + '.src', src], d, env)
            want = body(first, fn)
            if rc != 0:
                kind = 'error' if ('Internal error' in out or rc == 11) else 'nocompile'
                why = next((l for l in out.splitlines() if l.strip()), '')
            else:
                got = body(open(os.path.join(d, 'rt_' + fn + '.src'), encoding='latin-1').read(), fn)
                kind = 'same' if got == want else 'other'
                why = ''
                if kind == 'other' and a.show:
                    import difflib
                    why = '\n' + '\n'.join(difflib.unified_diff(want or [], got or [], lineterm='', n=1))
            counts[kind] = counts.get(kind, 0) + 1
            print('%-6s %s:%s %s' % (kind, pname, fn, why))
            key = pname + ':' + fn
            seen.add(key)
            if kind != 'same' and ('all' in required or key in required):
                failed.append(key)
    # a function required to come back that was not written at all
    failed += sorted(k for k in required - seen if k != 'all')
    print('functions: ' + ', '.join('%s %d' % (k, counts.get(k, 0))
                                    for k in ('same', 'other', 'error', 'nocompile')))
    if failed:
        print('not the same: ' + ' '.join(failed))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
