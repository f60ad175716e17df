# Reads an allocation dump made over loop layers: finds a value of an inner
# layer that was cut block by block after allocation, and a piece of it that
# the root layer knows (an empty record) and whose references lie in a layer
# where the value has a record of its own, numbered by that layer's points,
# the first of them a use that loads it.
#
# With --across the value must also have records in two inner layers (a
# value placed layer by layer), and the edges of the layer it was cut in
# must move it through its frame home, the home its pieces load from: a
# store or a load there, never a move between two registers.
#
# With --whole the value is one of the whole function (its one record in
# the root layer), and its piece has the root record alone, which holds
# its references by the points of their block's layer.
import re
import sys

across = '--across' in sys.argv[1:]
whole = '--whole' in sys.argv[1:]
text = open([a for a in sys.argv[1:] if not a.startswith('--')][0]).read()

values = {}
for chunk in re.split(r'\n(?=VarNo\[)', text):
    head = re.match(r'VarNo\[(\d+)\]:', chunk)
    if not head:
        continue
    key = re.search(r'\tKeyVarNo = (\d+),', chunk)
    blocks = re.findall(r'\tBB_No = \d+ -> HeadRefInBB = (-?\d+)', chunk)
    records = []
    for part in chunk.split('\t--- Layer Information ---\n')[1:]:
        layer = re.match(r'\tLayerNo = (\d+), [^\n]*ProgramPointRange = \((-?\d+) ~ (-?\d+)\)', part)
        refs = part.split('\t--- Reference Points ---\n', 1)
        records.append((int(layer.group(1)), int(layer.group(2)), int(layer.group(3)),
                        refs[1].strip() if len(refs) > 1 else ''))
    values[int(head.group(1))] = (int(key.group(1)) if key else None, blocks, records)

edges = []
for part in re.findall(r'CrtLayerNo = (\d+), CrtBBNo = \d+\nOthLayerNo = (\d+),[^\n]*\n[^\n]*\n'
                       r'  --- Spill Information ---\n((?:    [^\n]*\n)*)', text):
    edges.append((int(part[0]), int(part[1]), part[2]))


def piece_in(key, layers):
    for no, (k, blocks, records) in values.items():
        if no == key or k != key or len(records) != (1 if whole else 2) or len(blocks) != 1:
            continue
        root, own = records[0], records[-1]
        if (whole or (root[0], root[1], root[2]) == (0, -1, -1)) and own[0] in layers and \
                own[1] == int(blocks[0]) and own[3].startswith('%d(USE):(  L' % own[1]):
            return own[0]
    return None


found = None
for key, (k, blocks, records) in values.items():
    if k != key or len(blocks) < 2:
        continue
    layers = {r[0] for r in records if r[0] >= 1}
    if whole:
        if layers or not records:
            continue
        layers = {0}
    elif not layers or (across and len(layers) < 2):
        continue
    cut = piece_in(key, layers)
    if cut is None:
        continue
    if across:
        moves = [kind for crt, oth, lines in edges if cut in (crt, oth)
                 for kind in re.findall(r'(\w+): VarNo = %d ' % key, lines)]
        if not moves or 'TRANS' in moves:
            sys.exit('value %s cut in layer %s moves on its edges as %s' % (key, cut, moves or 'nothing'))
    found = key
    break
if found is None:
    sys.exit('no value of an inner layer divided by blocks, with a piece in its layer'
             + (' and records in two layers' if across else '') + (' of the whole function' if whole else ''))
