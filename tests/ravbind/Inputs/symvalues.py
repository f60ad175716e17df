# Reads `readelf -s` output on standard input and checks that every global symbol
# s<i> holds 0x1000 + 4 * i in section 1, each exactly once: prints the number of
# symbols checked and every symbol that is wrong or missing.
import re
import sys

count = int(sys.argv[1])
seen = {}
for line in sys.stdin:
    m = re.match(r'\s*\d+: ([0-9a-f]{8})\s+0 NOTYPE\s+GLOBAL DEFAULT\s+1 s(\d+)$', line)
    if m:
        i = int(m.group(2))
        if i in seen or int(m.group(1), 16) != 0x1000 + 4 * i:
            print('wrong s%d: %s' % (i, line.strip()))
        seen[i] = True
missing = [i for i in range(count) if i not in seen]
for i in missing[:5]:
    print('missing s%d' % i)
print('checked %d' % len(seen))
