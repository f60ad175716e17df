#!/usr/bin/env python3
"""Writes one C unit of one-line functions whose constants only the second run
of the string pass merges: constant P_t is loaded by function 3t and by
function 3t + 16 + t, too far for the first run; every other pair of
functions shares a constant of its own, whose entries the first run merges,
and the code between the two loads of some P_t shrinks into their reach."""
import sys

probes, spread = 30, 16
uses = {}
for t in range(probes):
    for i in (3 * t, 3 * t + spread + t):
        uses.setdefault(i, []).append(0x5A000000 + t * 0x101)
lines = []
for i in range(3 * probes + spread + probes + 4):
    constants = uses.get(i) or [0x3C000000 + (i // 2) * 0x10001]
    lines.append('int f%d(int x) { return %s; }' % (i, ' + '.join('(x ^ 0x%X)' % c for c in constants)))
lines.append('int main(void) { return f0(1); }')
sys.stdout.write('\n'.join(lines) + '\n')
