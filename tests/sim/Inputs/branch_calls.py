"""How a function of a linked module reaches its callees: from the linkage
list (-show=symbol,xreference) and the code listing of the link
(-investigate=DA=2), one line per callee:

    <callee> bsr|jsr|none [xref]

bsr when the function holds a BSR to the callee, jsr when it loads the
callee's address from a literal, none otherwise; xref when the
cross-reference list names the place of that BSR among the callee's
references.

usage: branch_calls.py <map> <listing> <function> <callee>...
"""
import re
import sys

LINE = re.compile(r'^\s+([0-9a-f]{8}) [0-9a-f]+\s+(\S+)\s*(.*)$')
LABEL = re.compile(r'L_([0-9a-f]{8})')


def symbols(text):
    """The address and size of every symbol of the symbol list."""
    found, lines = {}, text.split('\n')
    for i, line in enumerate(lines[:-1]):
        m = re.match(r'^  (_\w+)\s*$', line)
        w = lines[i + 1].split()
        if m and len(w) >= 2 and re.match(r'^[0-9a-f]{8}$', w[0]):
            found.setdefault(m.group(1), (int(w[0], 16), int(w[1], 16)))
    return found


def references(text):
    """The places the cross-reference list gives each symbol."""
    part = text.split('*** Cross Reference List ***')[-1]
    refs, name = {}, None
    for line in part.split('\n'):
        m = re.match(r'^ {17}(_\w+)\s*$', line)
        if m:
            name = m.group(1)
            refs.setdefault(name, set())
            continue
        if name:
            refs[name].update(int(x, 16) for x in re.findall(r'\(([0-9a-f]{8}):', line))
    return refs


def main():
    map_text = open(sys.argv[1]).read()
    listing = [LINE.match(l) for l in open(sys.argv[2])]
    listing = [(int(m.group(1), 16), m.group(2), m.group(3)) for m in listing if m]
    at = dict((a, (op, args)) for a, op, args in listing)
    table, refs = symbols(map_text), references(map_text)
    start, size = table[sys.argv[3]]
    bsr, loaded = {}, set()
    for a, op, args in listing:
        if not start <= a < start + size:
            continue
        label = LABEL.search(args)
        if op == 'bsr' and label:
            bsr[int(label.group(1), 16)] = a
        elif op == 'mov.l' and label:
            word = at.get(int(label.group(1), 16))
            value = LABEL.search(word[1]) if word and word[0] == '.data.l' else None
            if value:
                loaded.add(int(value.group(1), 16))
    for callee in sys.argv[4:]:
        target = table[callee][0]
        if target in bsr:
            print(callee, 'bsr', 'xref' if bsr[target] in refs.get(callee, ()) else '')
        else:
            print(callee, 'jsr' if target in loaded else 'none')


main()
