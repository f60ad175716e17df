# Prints the given functions of a linker listing (-show=symbol) in address
# order, each with its address as an offset from the lowest of them, and the
# type the listing gives it.
# python3 cache_map.py <map> <name>...
import re
import sys

text = open(sys.argv[1]).read()
names = sys.argv[2:]
found = {}
for name, address, kind in re.findall(r'^  (\S+)\n +([0-9a-f]{8}) +[0-9a-f]+ +(\w+)', text, re.M):
    if name in names:
        found[name] = (int(address, 16), kind)
missing = [n for n in names if n not in found]
if missing:
    sys.exit('not in the listing: ' + ' '.join(missing))
base = min(a for a, _ in found.values())
for name in sorted(names, key=lambda n: found[n][0]):
    print('%s +%#x %s' % (name, found[name][0] - base, found[name][1]))
