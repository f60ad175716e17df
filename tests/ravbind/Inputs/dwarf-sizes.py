"""Prints the sizes of .debug_info and .debug_abbrev of two linked modules
(without and with compress) and fails unless compress made both smaller."""
import re
import subprocess
import sys


def sizes(module):
    out = subprocess.run(['readelf', '-S', '-W', module], capture_output=True, text=True, check=True).stdout
    found = {}
    for line in out.splitlines():
        m = re.search(r'\]\s+(\.debug_\w+)\s+\w+\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)', line)
        if m:
            found[m.group(1)] = int(m.group(2), 16)
    return found


plain, merged = sizes(sys.argv[1]), sizes(sys.argv[2])
bad = 0
for name in ('.debug_info', '.debug_abbrev'):
    smaller = merged[name] < plain[name]
    print('%s %d -> %d %s' % (name, plain[name], merged[name], 'smaller' if smaller else 'NOT SMALLER'))
    bad += not smaller
sys.exit(1 if bad else 0)
