# Reads an allocation dump made over loop layers: finds a value of an inner
# layer that was cut block by block after allocation, and a piece of it that
# the root layer knows (an empty record) and whose references lie in the
# value's own layer, numbered by that layer's points, the first of them a
# use that loads it.
import re
import sys

text = open(sys.argv[1]).read()
rest = r'(?:(?!VarNo\[)[^\n]*\n)*?'
key = re.search(r'VarNo\[(\d+)\]: [^\n]*\n' + rest + r'\tKeyVarNo = \1,' + rest +
                r'\t--- Live Range List ---\n\tBB_No = \d+[^\n]*\n\tBB_No = \d+[^\n]*\n' + rest +
                r'\tLayerNo = ([1-9]\d*), ', text)
if not key:
    sys.exit('no value of an inner layer divided by blocks')
piece = re.search(r'VarNo\[(\d+)\]: [^\n]*\n' + rest + r'\tKeyVarNo = ' + key.group(1) + r',' + rest +
                  r'\t--- Live Range List ---\n\tBB_No = \d+ -> HeadRefInBB = (\d+)[^\n]*\n'
                  r'\t--- In-Layer Information ---\n\t--- Layer Information ---\n'
                  r'\tLayerNo = 0, [^\n]*\(-1 ~ -1\)\n' + rest +
                  r'\t--- Layer Information ---\n\tLayerNo = ' + key.group(2) +
                  r', [^\n]*ProgramPointRange = \(\2 ~ \d+\)\n' + rest +
                  r'\t--- Reference Points ---\n\s*\2\(USE\):\(  L', text)
if not piece or piece.group(1) == key.group(1):
    sys.exit("no piece of value %s in its layer %s" % (key.group(1), key.group(2)))
