# Edits kxc's assembly of a unit by hand as the call pass edits its object:
# the one load of a callee's address into a register goes with its pool entry
# (the entries behind it move up 4 bytes, the pool keeps its .ALIGN 4), and
# every call through that register becomes a BSR to the callee.  With a
# fourth argument the same edit is also written as a change list for
# oc_apply, each place an offset from the function that holds it; the hand
# edit then keeps the pool aligned as the record-by-record update does, with
# a NOP where the load was (no filler between two fixed points to close).
# A fifth argument, an offset in the load's function, adds the insertion of a
# NOP there to the list: that insertion closes the filler the load left, so
# the hand edit has its one NOP at that offset instead.
import re
import sys

source, callee, output = sys.argv[1:4]
records = len(sys.argv) > 4
nop_at = int(sys.argv[5], 0) if len(sys.argv) > 5 else None
lines = open(source).read().split('\n')


def places(lines):
    """Each line's (function, offset in it): instructions take 2 bytes, data
    its items' width; .ALIGN rounds up."""
    where, function, at = [], None, 0
    for l in lines:
        text = l.split(';')[0]
        words = text.split()
        m = re.match(r'^([A-Za-z_$][\w$]*):', l)
        if m and '; function:' in l:
            function, at = m.group(1), 0
        where.append((function, at))
        if m or not words:
            continue
        if words[0] == '.ALIGN':
            n = int(words[1])
            at = (at + n - 1) // n * n
        elif words[0] in ('.DATA.L', '.DATA.W', '.DATA.B'):
            at += {'L': 4, 'W': 2, 'B': 1}[words[0][-1]] * len(text.split(None, 1)[1].split(','))
        elif words[0] == '.SECTION':
            function = None
        elif not words[0].startswith('.'):
            at += 2
    return where
load = re.compile(r'^\s+MOV\.L\s+(L\d+),(R\d+)\s*;\s*' + re.escape(callee) + r'\s*$')
found = [(i, m) for i, m in ((i, load.match(l)) for i, l in enumerate(lines)) if m]
if len(found) != 1:
    sys.exit('want one load of %s, found %d' % (callee, len(found)))
at, m = found[0]
pool, reg = m.group(1), m.group(2)
if any(re.search(r'\b' + pool + r'\b(?!\+)', l) for i, l in enumerate(lines) if i != at and not l.startswith(pool + ':')):
    sys.exit('another load reads the entry of ' + callee)
where = places(lines)
out = []
i = 0
while i < len(lines):
    l = lines[i]
    if nop_at is not None and where[i] == (where[at][0], nop_at) and re.match(r'^\s+[A-Z]', l):
        out.append('          NOP')
    if i == at:
        out += ['          NOP'] if records and nop_at is None else []
        i += 1
        continue
    if l.startswith(pool + ':'):
        entry = lines[i + 1]
        if not re.match(r'^\s+\.DATA\.L\s+' + re.escape(callee) + r'\s*$', entry):
            sys.exit('the pool does not start with ' + callee)
        out += [l] if records else ['          .ALIGN      4', l]
        i += 2
        continue
    l = re.sub(r'^(\s+)JSR(\s+)@' + reg + r'\s*$', r'\1BSR\2' + callee, l)
    l = re.sub(pool + r'\+(\d+)', lambda n: pool + ('+%d' % (int(n.group(1)) - 4) if int(n.group(1)) > 4 else ''), l)
    out.append(l)
    i += 1
open(output, 'w').write('\n'.join(out))
if records:
    call = re.compile(r'^\s+JSR\s+@' + reg + r'\s*$')
    edits = ['delete %s+%#x 2' % (where[at][0], where[at][1])]
    edits += ['call %s+%#x %s' % (where[i][0], where[i][1], callee) for i, l in enumerate(lines) if call.match(l)]
    entry = next(i for i, l in enumerate(lines) if l.startswith(pool + ':'))
    edits.append('literal %s+%#x' % where[entry])
    if nop_at is not None:
        edits.append('insert %s+%#x 0009' % (where[at][0], nop_at))
    open(sys.argv[4], 'w').write('\n'.join(edits) + '\n')
