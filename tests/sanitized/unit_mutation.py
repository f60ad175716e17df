#!/usr/bin/env python3
"""A seeded mutation pass over unit files, run through the sanitized back end.

Units (.cif with their .cmn records) are made by the normal build's kxc from
a small program of this script's own and from programs of the simulator
suite.  Each case changes one to three bytes of one unit (a random value, 0,
0xFF or one bit flipped), chosen by a seeded generator so that a run is
repeatable, and runs the sanitized borvelkx (-Pback,no_retry) on it.  A
damaged unit ends with a message and a status; a case fails on a report of a
sanitizer, a death by a signal or a run past 30 seconds of processor time
(a hang that spends none, blocked, is cut off after ten minutes; a loaded
machine stretches a run's wall-clock time, not its processor time).

Before the pass one case is made on purpose: in the small program's unit the
target of an assignment is replaced by an empty operand (the ID node's bytes
become a NULL_MARKER and an INFO leaf, one more node in the chunk and in the
section), so that the statement has lost its target; the unit reader must
refuse it.  Its line is

    TARGETLESS status <n>: <the back end's message>

A second one widens a case label of the suite's switch program far beyond
the bounds its case list states (a constant's high byte becomes 0x8A), which
once made a branch table without end:

    WIDECASE status <n>: <the back end's message>

A third gives the small program's function item the mark of a block of
assembly text between functions (one bit of its second flag word), as one
changed byte of a unit once did: the function, still in the chain of
defined functions, was spliced behind itself and its code made without end.
The unit reader must refuse it:

    ASMMARK status <n>: <the back end's message>

Seven more, in the unit of a second small program of this script's own (an
index through a member of a structure pointer, a bit-field, a parameter, a
4-byte constant and a returned call), each a kind of damage that once
reached a walk after the reader: a constant whose value lost its bytes (its
length word 0), folded as a number of no bits; the pointer member of the
index turned into a node of one operand less, which hands the index a name
where its subscript list belongs; the parameter given a register of
#pragma global_register, which the allocator then put in place of the
parameter's leaf; the bit-field given a width beyond its type, shifted by
a negative count; the returned call given the type void or the flag of a
block of inline assembly, each lowered to no value, or a volatile type,
whose value the parameter expansion then moved from temporary to
temporary without end; and a symbol made the next of its own list, which
the walks of the unit's symbol lists followed without end.  The reader
must refuse each:

    NOVALUE status <n>: <the back end's message>
    INDEXSHAPE status <n>: <the back end's message>
    PARAMREG status <n>: <the back end's message>
    BITWIDTH status <n>: <the back end's message>
    VOIDCALL status <n>: <the back end's message>
    ASMCALL status <n>: <the back end's message>
    VOLATILECALL status <n>: <the back end's message>
    SYMCYCLE status <n>: <the back end's message>

Then one line per failed case, "FAIL <case> <unit> <offset>=<byte>...: <what>",
and a summary "cases <n>: status <s> <count>, ...; <f> failed".  The status is
1 when any case failed.
"""
import argparse
import collections
import concurrent.futures
import os
import random
import resource
import re
import shutil
import signal
import subprocess
import sys
import tempfile

CPU_LIMIT = 30   # seconds of processor time a case may use
WALL_LIMIT = 600  # seconds a case may take at all
REPORT = re.compile(rb'runtime error|Sanitizer')
SMALL = b'''int g;
int f(int *p)
{
    int x;
    x = *p + 1;
    g = x;
    return g;
}
'''
SHAPES = b'''struct s { int a[4]; int n; unsigned f : 3; };
struct s *q;
int h(int);
int g(int i)
{
    return q->a[i] + 70000 + q->f;
}
int k(int i)
{
    return h(i);
}
'''
# unit file layout (cmn/cif_format.h): the section table's entry count and
# offset in the header, 24-byte entries and chunk records
HEADER_COUNT, HEADER_TABLE, ENTRY_BYTES, CHUNK_BYTES = 12, 16, 24, 24
TREE_KIND, CODE_ASGN, CODE_ID, CODE_NULL, CODE_INFO = 9, 35, 69, 82, 86
CONST_KIND, CONST_BYTES = 6, 40
SYMBOL_KIND, SYMBOL_BYTES, SYMBOL_REGISTER, KIND_PARAMETER = 4, 124, 108, 3
SYMBOL_SIZE, SYMBOL_NEXT, BIT_FIELD = 44, 52, 1 << 27
CODE_RETURN, CODE_FUNC, CODE_SLOT, CODE_PPNT = 19, 23, 72, 76
FUNCTION_KIND, FUNCTION_ITEM_BYTES, FUNCTION_LIST_COUNT, ASM_ENTRY_BIT = 2, 176, 172, 1 << 23


def le32(b, at):
    return int.from_bytes(b[at:at + 4], 'little')


def set32(b, at, v):
    b[at:at + 4] = v.to_bytes(4, 'little')


def node_sizes(format_source):
    """The encoded size of every node code, from the format's own table."""
    text = open(format_source).read()
    body = text[text.index('Cif_NodeSize'):]
    body = body[body.index('{') + 1:body.index('};')]
    body = re.sub(r'/\*.*?\*/', '', body, flags=re.S)
    return [int(v) for v in body.replace(',', ' ').split()]


def targetless(unit, sizes):
    """The unit with its first assignment to a variable left without a target."""
    b = bytearray(unit)
    for i in range(le32(b, HEADER_COUNT)):
        e = le32(b, HEADER_TABLE) + i * ENTRY_BYTES
        if b[e] != TREE_KIND or le32(b, e + 8) == 0:
            continue
        chunk = le32(b, e + 8)
        while chunk:
            at, end = chunk + CHUNK_BYTES, chunk + CHUNK_BYTES + le32(b, chunk + 4)
            while at < end:
                code = b[at]
                if code == CODE_ASGN and b[at + sizes[code]] == CODE_ID:
                    target = at + sizes[code]
                    filler = sizes[CODE_ID] - sizes[CODE_NULL]
                    assert sizes[CODE_INFO] == filler
                    b[target:target + sizes[CODE_ID]] = bytes([CODE_NULL]) + bytes(sizes[CODE_NULL] - 1) + \
                        bytes([CODE_INFO]) + bytes(filler - 1)
                    set32(b, chunk + 12, le32(b, chunk + 12) + 1)
                    set32(b, e + 12, le32(b, e + 12) + 1)
                    return bytes(b)
                at += sizes[code] if code < len(sizes) else 1
            chunk = le32(b, chunk + 8)
    raise SystemExit('no assignment to a variable in the unit')


def items(b, kind, item_bytes):
    """The offset of each item of a section, item_bytes(b, at) giving the size of the item at."""
    for i in range(le32(b, HEADER_COUNT)):
        e = le32(b, HEADER_TABLE) + i * ENTRY_BYTES
        if b[e] != kind or le32(b, e + 8) == 0:
            continue
        chunk = le32(b, e + 8)
        while chunk:
            at, end = chunk + CHUNK_BYTES, chunk + CHUNK_BYTES + le32(b, chunk + 4)
            while at + item_bytes(b, at) <= end:
                yield at
                at += item_bytes(b, at)
            chunk = le32(b, chunk + 8)


def const_bytes(b, at):
    return CONST_BYTES + (0 if (le32(b, at + 4) & 0x1E0) == 0x40 else le32(b, at + 8))


def widened_case(unit, value):
    """The unit with the 32-bit integer constant `value` given a high byte of
    0x8A: a case label of a switch far outside the bounds its list states."""
    b = bytearray(unit)
    for at in items(b, CONST_KIND, const_bytes):
        if (le32(b, at + 4) & 0x1E0) != 0x40 and le32(b, at + 8) == 4 and le32(b, at + CONST_BYTES) == value:
            b[at + CONST_BYTES + 3] = 0x8A
            return bytes(b)
    raise SystemExit('no constant %d in the unit' % value)


def without_value(unit, value):
    """The unit with the 4-byte integer constant `value` left with no value
    bytes (its length word 0; the bytes stay behind it, unread)."""
    b = bytearray(unit)
    for at in items(b, CONST_KIND, const_bytes):
        if (le32(b, at + 4) & 0x1E0) != 0x40 and le32(b, at + 8) == 4 and le32(b, at + CONST_BYTES) == value:
            set32(b, at + 8, 0)
            return bytes(b)
    raise SystemExit('no constant %d in the unit' % value)


def index_reshaped(unit, sizes):
    """The unit with its first pointer-member node (PPNT) made a SLOT, a node
    of the same size and one operand less."""
    b = bytearray(unit)
    for at in items(b, TREE_KIND, lambda b, at: sizes[b[at]] if b[at] < len(sizes) else 1):
        if b[at] == CODE_PPNT:
            assert sizes[CODE_SLOT] == sizes[CODE_PPNT]
            b[at] = CODE_SLOT
            return bytes(b)
    raise SystemExit('no pointer member in the unit')


def parameter_register(unit):
    """The unit with its first parameter bound to R8 as a global register."""
    b = bytearray(unit)
    for at in items(b, SYMBOL_KIND, lambda b, at: SYMBOL_BYTES):
        if (le32(b, at + 4) >> 5) & 31 == KIND_PARAMETER:
            set32(b, at + SYMBOL_REGISTER, 8)
            return bytes(b)
    raise SystemExit('no parameter in the unit')


def bit_field_widened(unit):
    """The unit with its first bit-field 200 bits wide."""
    b = bytearray(unit)
    for at in items(b, SYMBOL_KIND, lambda b, at: SYMBOL_BYTES):
        if le32(b, at + 4) & BIT_FIELD:
            set32(b, at + SYMBOL_SIZE, 200)
            return bytes(b)
    raise SystemExit('no bit-field in the unit')


def symbol_list_closed(unit):
    """The unit with its first symbol (a function's own, the head of a list
    of one) made its own next: a list that leads back to itself."""
    b = bytearray(unit)
    for at in items(b, SYMBOL_KIND, lambda b, at: SYMBOL_BYTES):
        set32(b, at + SYMBOL_NEXT, 0 << 8 | SYMBOL_KIND)
        return bytes(b)
    raise SystemExit('no symbol in the unit')


def returned_call(unit, sizes, change):
    """The unit with the first call that a return returns changed by
    change(bytes, offset of the call)."""
    b = bytearray(unit)
    before = None
    for at in items(b, TREE_KIND, lambda b, at: sizes[b[at]] if b[at] < len(sizes) else 1):
        if b[at] == CODE_FUNC and before == CODE_RETURN:
            change(b, at)
            return bytes(b)
        before = b[at]
    raise SystemExit('no returned call in the unit')


def void_type(b, at):
    b[at + 1] &= ~0x1F  # the kind bits of the header


def assembly_block(b, at):
    b[at + 16] |= 4  # the call's flags: a block of inline assembly


def volatile_type(b, at):
    b[at + 1] |= 0x20  # the header's volatile bit


def asm_marked(unit):
    """The unit with its first defined function (function item 1) marked as
    a block of assembly text."""
    b = bytearray(unit)
    for i in range(le32(b, HEADER_COUNT)):
        e = le32(b, HEADER_TABLE) + i * ENTRY_BYTES
        if b[e] != FUNCTION_KIND or le32(b, e + 8) == 0:
            continue
        at = le32(b, e + 8) + CHUNK_BYTES
        at += FUNCTION_ITEM_BYTES + 4 * le32(b, at + FUNCTION_LIST_COUNT)
        set32(b, at + 8, le32(b, at + 8) | ASM_ENTRY_BIT)
        return bytes(b)
    raise SystemExit('no function items in the unit')


def make_units(a, sources):
    units = []
    # the units name their sources without a folder, so that the bytes
    # mutated, and the cases, are the same wherever the pass runs
    for name, text in sources:
        d = os.path.join(a.work, 'units', name)
        os.makedirs(os.path.join(d, 'tmp'))
        src = os.path.join(d, name + '.c')
        if text is None:
            shutil.copy(os.path.join(a.programs, name + '.c'), src)
        else:
            open(src, 'wb').write(text)
        env = dict(os.environ, KXC_LIB=a.kxbin, KXC_TMP=os.path.join(d, 'tmp'))
        p = subprocess.run([os.path.join(a.kxbin, 'kxc'), '-nologo', '-cpu=kxb', '-optimize=1', '-extra=cnt=4',
                            '-include=' + a.kxbin + ',' + a.programs, '-objectfile=' + name + '.obj', name + '.c'],
                           cwd=d, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if p.returncode != 0:
            raise SystemExit('kxc %s: %s' % (name, p.stdout.decode('latin-1')))
        # the unit, its record and the other work files the back end reads
        # beside them (the record names them without a folder)
        files = {f: open(os.path.join(d, f), 'rb').read() for f in os.listdir(d)
                 if os.path.isfile(os.path.join(d, f)) and not f.endswith(('.c', '.obj', '.cif', '.cmn'))}
        units.append((name, open(os.path.join(d, name + '.cif'), 'rb').read(),
                      open(os.path.join(d, name + '.cmn'), 'rb').read(), files))
    return units


def run_back_end(a, name, cif, cmn, files):
    """(status or None when cut off, output)"""
    d = tempfile.mkdtemp(dir=a.work)
    try:
        for f, data in files.items():
            open(os.path.join(d, f), 'wb').write(data)
        open(os.path.join(d, name + '.cif'), 'wb').write(cif)
        open(os.path.join(d, name + '.cmn'), 'wb').write(cmn)
        env = dict(os.environ, KXC_LIB=a.kxbin, ASAN_OPTIONS='abort_on_error=1:detect_leaks=0',
                   UBSAN_OPTIONS='halt_on_error=1:print_stacktrace=1')
        with subprocess.Popen([a.borvelkx, '-Pback,no_retry', '-f', name + '.cif', name + '.cmn'], cwd=d, env=env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT) as p:
            try:
                resource.prlimit(p.pid, resource.RLIMIT_CPU, (CPU_LIMIT, CPU_LIMIT + 1))
            except ProcessLookupError:
                pass  # it has ended already
            try:
                out, _ = p.communicate(timeout=WALL_LIMIT)
            except subprocess.TimeoutExpired:
                p.kill()
                p.communicate()
                return None, b''
        return p.returncode, out
    finally:
        shutil.rmtree(d)


def fault_of(rc, out):
    m = REPORT.search(out)
    if m:
        return out[out.rfind(b'\n', 0, m.start()) + 1:].split(b'\n', 1)[0].decode('latin-1').strip()
    if rc is None:
        return 'more than %d s' % WALL_LIMIT
    if rc == -signal.SIGXCPU:
        return 'more than %d s of processor time' % CPU_LIMIT
    if rc < 0:
        return 'killed by signal %d' % -rc
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--borvelkx', required=True, help='the sanitized back end')
    ap.add_argument('--kxbin', required=True, help="the normal build's programs")
    ap.add_argument('--programs', required=True, help='the simulator suite programs')
    ap.add_argument('--format', required=True, help='cmn/cif_format.cpp, for the node sizes')
    ap.add_argument('--work', required=True)
    ap.add_argument('--units', default='args,bitfield,switch', help='suite programs whose units are mutated')
    ap.add_argument('--cases', type=int, default=300)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--jobs', type=int, default=len(os.sched_getaffinity(0)))
    a = ap.parse_args()
    a.borvelkx, a.kxbin, a.programs, a.work = (os.path.abspath(p) for p in (a.borvelkx, a.kxbin, a.programs, a.work))
    units = make_units(a, [('small', SMALL)] + [(p, None) for p in a.units.split(',') if p])
    shapes = make_units(a, [('shapes', SHAPES)])[0]
    sizes = node_sizes(a.format)
    failed = 0

    def deliberate(tag, unit, damaged_cif):
        """Runs one damaged unit made on purpose; whether it failed."""
        name, cif, cmn, files = unit
        rc, out = run_back_end(a, name, damaged_cif, cmn, files)
        message = next((l for l in out.decode('shift_jis', 'replace').splitlines() if l.startswith('borvelkx:')), '')
        print('%s status %s: %s' % (tag, rc, message))
        fault = fault_of(rc, out)
        if fault:
            print('FAIL %s %s: %s' % (tag.lower(), name, fault))
        return 1 if fault else 0

    name, cif, cmn, files = units[0]
    rc, out = run_back_end(a, name, targetless(cif, sizes), cmn, files)
    message = next((l for l in out.decode('shift_jis', 'replace').splitlines() if l.startswith('borvelkx:')), '')
    print('TARGETLESS status %s: %s' % (rc, message))
    fault = fault_of(rc, out)
    if fault:
        failed += 1
        print('FAIL targetless %s: %s' % (name, fault))

    rc, out = run_back_end(a, name, asm_marked(cif), cmn, files)
    message = next((l for l in out.decode('shift_jis', 'replace').splitlines() if l.startswith('borvelkx:')), '')
    print('ASMMARK status %s: %s' % (rc, message))
    fault = fault_of(rc, out)
    if fault:
        failed += 1
        print('FAIL asmmark %s: %s' % (name, fault))

    # a switch whose case 2 became 0x8A000002: its table would be made from
    # the labels themselves, of any length; the list is refused
    switch = [u for u in units if u[0] == 'switch']
    if switch:
        name, cif, cmn, files = switch[0]
        rc, out = run_back_end(a, name, widened_case(cif, 2), cmn, files)
        message = next((l for l in out.decode('shift_jis', 'replace').splitlines() if l.startswith('borvelkx:')), '')
        print('WIDECASE status %s: %s' % (rc, message))
        fault = fault_of(rc, out)
        if fault:
            failed += 1
            print('FAIL widecase %s: %s' % (name, fault))

    failed += deliberate('NOVALUE', shapes, without_value(shapes[1], 70000))
    failed += deliberate('INDEXSHAPE', shapes, index_reshaped(shapes[1], sizes))
    failed += deliberate('PARAMREG', shapes, parameter_register(shapes[1]))
    failed += deliberate('BITWIDTH', shapes, bit_field_widened(shapes[1]))
    failed += deliberate('VOIDCALL', shapes, returned_call(shapes[1], sizes, void_type))
    failed += deliberate('ASMCALL', shapes, returned_call(shapes[1], sizes, assembly_block))
    failed += deliberate('VOLATILECALL', shapes, returned_call(shapes[1], sizes, volatile_type))
    failed += deliberate('SYMCYCLE', shapes, symbol_list_closed(shapes[1]))

    rng = random.Random(a.seed)
    cases = []
    for i in range(a.cases):
        name, cif, cmn, files = units[rng.randrange(len(units))]
        b = bytearray(cif)
        changes = []
        for _ in range(rng.randint(1, 3)):
            at = rng.randrange(len(b))
            how = rng.randrange(4)
            b[at] = rng.randrange(256) if how == 0 else 0 if how == 1 else 0xFF if how == 2 else b[at] ^ (1 << rng.randrange(8))
            changes.append('%d=%02X' % (at, b[at]))
        cases.append((i, name, bytes(b), cmn, files, ' '.join(changes)))
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.jobs)) as pool:
        results = list(pool.map(lambda c: run_back_end(a, c[1], c[2], c[3], c[4]), cases))
    statuses = collections.Counter()
    for (i, name, _, _, _, changes), (rc, out) in zip(cases, results):
        statuses['cut off' if rc is None else rc] += 1
        fault = fault_of(rc, out)
        if fault:
            failed += 1
            print('FAIL %d %s %s: %s' % (i, name, changes, fault))
    print('cases %d: %s; %d failed' % (len(cases), ', '.join('status %s %d' % (s, n) for s, n in sorted(
        statuses.items(), key=lambda kv: str(kv[0]))), failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
