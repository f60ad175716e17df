# Edits kxc's assembly of a unit by hand as an insertion behind a delayed
# branch edits its object: a function that ends with a branch and its delay
# slot ends instead with the slot's instruction, the branch, and two NOPs (the
# first of them the branch's new slot).  With a fourth argument the same edit
# is also written as a change list for oc_apply (big-endian code): the NOPs
# are inserted at the function's end, marked to bring its delay slot along.
import re
import sys

source, function, output = sys.argv[1:4]
lines = open(source).read().split('\n')
start = next((i for i, l in enumerate(lines) if l.startswith(function + ':')), None)
if start is None:
    sys.exit('no function ' + function)
end = next((i for i in range(start + 1, len(lines)) if re.match(r'^[A-Za-z_$][\w$]*:|^\s+\.SECTION', lines[i])), len(lines))
code = [i for i in range(start + 1, end) if re.match(r'^\s+[A-Z]', lines[i]) and not lines[i].strip().startswith('.')]
if any(re.match(r'^\s+\.(DATA|ALIGN|RES)', lines[i]) for i in range(start + 1, end)):
    sys.exit(function + ' holds data')
branch, slot = code[-2], code[-1]
if not re.match(r'^\s+(RTS|BRA|BSR|JMP|JSR|RTE|BRAF|BSRF|BT/S|BF/S)\b', lines[branch]):
    sys.exit(function + ' does not end with a delayed branch')
lines[branch], lines[slot] = lines[slot], lines[branch]
lines[slot + 1:slot + 1] = ['          NOP', '          NOP']
open(output, 'w').write('\n'.join(lines))
if len(sys.argv) > 4:
    open(sys.argv[4], 'w').write('insert %s+%#x 00090009 delay\n' % (function, 2 * len(code)))
