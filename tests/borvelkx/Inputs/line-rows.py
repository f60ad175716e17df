# Reads the decoded line table that objdump --dwarf=decodedline prints and
# writes one "line address" pair where the line changes, so that two line
# tables of the same code compare whether they have one row per instruction
# or one per line.
import re
import sys

last = None
for text in sys.stdin:
    m = re.match(r'^(\S+)\s+(\d+|-)\s+(0x[0-9a-f]+|\d+)\s', text)
    if not m:
        continue
    line, address = m.group(2), int(m.group(3), 0)
    if line != last:
        print(line, hex(address))
        last = line
