# Reads an allocation dump made over loop layers: finds a value that lives
# through a layer without a reference there, inside a layer of its
# references, and keeps that outer layer's register in it, so that the edges
# between the two layers move nothing for it.  Prints one line per such
# record ("kept VarNo = v Rn from layer p in layer l") and fails without one.
import re
import sys

text = open(sys.argv[1]).read()

# the edges: the layer on each side, the kind, the values moved
parent = {}
moved = {}
for m in re.finditer(r'CrtLayerNo = (\d+), CrtBBNo = \d+\nOthLayerNo = (\d+), OthBBNo = \d+\nEdge = ([A-Z& ]+)\n'
                     r'  --- Spill Information ---\n((?:    [A-Z]+: [^\n]*\n)*)', text):
    crt, oth, kind, body = int(m.group(1)), int(m.group(2)), m.group(3), m.group(4)
    if kind == 'ENTRY':
        parent[oth] = crt
    elif kind == 'EXIT':
        parent[crt] = oth
    for v in re.findall(r'VarNo = (\d+)', body):
        moved.setdefault(frozenset((crt, oth)), set()).add(int(v))

kept = 0
for var in re.finditer(r'VarNo\[(\d+)\]: [^\n]*\n((?:(?!VarNo\[)[^\n]*\n)*)', text):
    v = int(var.group(1))
    records = re.findall(r'\tLayerNo = (\d+), VarAttr = 0x[0-9a-f]+, ProgramPointRange = \((-?\d+) ~ -?\d+\)\n'
                         r'(?:(?!\tRegNo = )[^\n]*\n)*\tRegNo = (\S+)\n', var.group(2))
    referenced = {int(l): reg for l, first, reg in records if first != '-1'}
    for l, first, reg in records:
        l = int(l)
        p = parent.get(l)
        if first != '-1' or reg == 'UNDEF' or p not in referenced or referenced[p] != reg:
            continue
        if v in moved.get(frozenset((p, l)), set()):
            sys.exit('VarNo = %d keeps %s in layer %d but is moved on an edge to layer %d' % (v, reg, l, p))
        print('kept VarNo = %d %s from layer %d in layer %d' % (v, reg, p, l))
        kept += 1
if not kept:
    sys.exit('no record kept in the register of the layer around it')
