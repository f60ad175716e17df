# Reads what readelf --debug-dump=frames,loc prints and writes, per frame
# description, its address range and where the return address (column 65,
# PR) is saved and restored, then every location-list entry as
# "loc begin end expression", so that a test can match the return address's
# location list against the frame program of the same function.
import re
import sys

at = None
entries = []
for text in sys.stdin:
    m = re.search(r'FDE cie=\S+ pc=([0-9a-f]+)\.\.([0-9a-f]+)', text)
    if m:
        at = m.group(1)
        print('fde', m.group(1), m.group(2))
        continue
    m = re.search(r'DW_CFA_(?:advance_loc\d?|set_loc): .* to ([0-9a-f]+)', text)
    if m:
        at = m.group(1)
        continue
    m = re.search(r'DW_CFA_offset_extended: r65 at cfa(-\d+)', text)
    if m:
        print('save', at, m.group(1))
        continue
    if re.search(r'DW_CFA_restore_extended: r65', text):
        print('restore', at)
        continue
    m = re.match(r'^\s+[0-9a-f]{8} ([0-9a-f]{8}) ([0-9a-f]{8}) (\(.*\))\s*$', text)
    if m:
        entries.append(' '.join(('loc', m.group(1), m.group(2), m.group(3))))
print('\n'.join(entries))
