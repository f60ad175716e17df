#!/usr/bin/env python3
"""Executed instructions of one simulated run, in all and in the program's own
compiled functions.

    own_count.py <kxsim> <cpu> <module.abs> <assembly source>

The run is traced instruction by instruction.  A program's function owns the
addresses from its label up to the next label that is not one of the
compiler's numbered labels (L<n>): the next function, or the first label of
the runtime module linked after it, whose code the simulator's per-symbol
profile would count under the function before it.  The functions are those
the assembly source names with its "; function:" comments.  Prints
"<all> <own>"."""
import bisect
import collections
import re
import subprocess
import sys


def own_functions(source):
    """The program's own functions: those the assembly source names with its
    "; function:" comments."""
    own = set()
    with open(source, encoding='latin-1') as f:
        for line in f:
            m = re.match(r'(\S+):\s*; function:', line)
            if m:
                own.add(m.group(1))
    return own


def main():
    kxsim, cpu, module, source = sys.argv[1:5]
    own = own_functions(source)
    symbols = []
    out = subprocess.run(['readelf', '-sW', module], capture_output=True, text=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 8 and parts[0].endswith(':') and parts[6].isdigit():
            name = parts[7]
            if name in own or not re.fullmatch(r'L[0-9]+', name):
                symbols.append((int(parts[1], 16), name))
    symbols.sort()
    starts = [a for a, _ in symbols]
    counts = collections.Counter()
    run = subprocess.Popen([kxsim, '-cpu=' + cpu, '-trace', module], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True, errors='replace')
    for line in run.stderr:
        head = line[:8]
        if len(line) > 9 and line[8] == ' ':
            try:
                counts[int(head, 16)] += 1
            except ValueError:
                pass
    run.wait()
    total = sum(counts.values())
    mine = 0
    for pc, n in counts.items():
        i = bisect.bisect_right(starts, pc) - 1
        if i >= 0 and symbols[i][1] in own:
            mine += n
    print(total, mine)


if __name__ == '__main__':
    main()
