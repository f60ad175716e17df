#!/usr/bin/env python3
"""Writes one of two C units whose calls only the branch pass's second run
can all shorten.  Unit a: f0 calls far, the last function of unit b, from
just beyond a BSR's reach; f1 to f150 each call g, the first function of b,
within reach.  Unit b: g, 120 functions without calls, far.  The first run
shortens the 150 calls to g and deletes their loads, which brings far within
reach of f0's call for the second run."""
import sys

calls, fill = 150, 120
if sys.argv[1] == 'a':
    lines = ['int g(int x);', 'int far(int x);', 'int f0(int x) { return far(x + 1) + 1; }']
    for i in range(1, calls + 1):
        lines.append('int f%d(int x) { return g(x ^ %d) + %d; }' % (i, i, i))
    lines.append('int main(void) { return f0(1); }')
else:
    lines = ['int g(int x) { return x * 3; }']
    for i in range(fill):
        lines.append('int h%d(int x) { return x * %d + %d; }' % (i, i + 5, i))
    lines.append('int far(int x) { return x * 7; }')
sys.stdout.write('\n'.join(lines) + '\n')
