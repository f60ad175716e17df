# Edits kxc's assembly of a unit by hand as the call pass edits its object:
# the one load of a callee's address into a register goes with its pool entry
# (the entries behind it move up 4 bytes, the pool keeps its .ALIGN 4), and
# every call through that register becomes a BSR to the callee.
import re
import sys

source, callee, output = sys.argv[1:4]
lines = open(source).read().split('\n')
load = re.compile(r'^\s+MOV\.L\s+(L\d+),(R\d+)\s*;\s*' + re.escape(callee) + r'\s*$')
found = [(i, m) for i, m in ((i, load.match(l)) for i, l in enumerate(lines)) if m]
if len(found) != 1:
    sys.exit('want one load of %s, found %d' % (callee, len(found)))
at, m = found[0]
pool, reg = m.group(1), m.group(2)
if any(re.search(r'\b' + pool + r'\b(?!\+)', l) for i, l in enumerate(lines) if i != at and not l.startswith(pool + ':')):
    sys.exit('another load reads the entry of ' + callee)
out = []
i = 0
while i < len(lines):
    l = lines[i]
    if i == at:
        i += 1
        continue
    if l.startswith(pool + ':'):
        entry = lines[i + 1]
        if not re.match(r'^\s+\.DATA\.L\s+' + re.escape(callee) + r'\s*$', entry):
            sys.exit('the pool does not start with ' + callee)
        out += ['          .ALIGN      4', l]
        i += 2
        continue
    l = re.sub(r'^(\s+)JSR(\s+)@' + reg + r'\s*$', r'\1BSR\2' + callee, l)
    l = re.sub(pool + r'\+(\d+)', lambda n: pool + ('+%d' % (int(n.group(1)) - 4) if int(n.group(1)) > 4 else ''), l)
    out.append(l)
    i += 1
open(output, 'w').write('\n'.join(out))
