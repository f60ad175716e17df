"""Reads borvelkx's option dump on stdin and the phase configuration named by
the argument, and prints one line per option that the configuration's
optimizing set switches on (each gate of a shipped pass): "help <group>,<name>"
when its dump line carries a help text, "NO HELP <group>,<name>" when not, and
"NOT IN DUMP <group>,<name>" for an option the dump does not list."""
import re
import sys

gates = []
inside = False
with open(sys.argv[1], encoding="utf-8") as f:
    for raw in f:
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if not line.startswith("-"):
            inside = line == "KX_optimize=1"
            continue
        m = re.match(r"-P(\w+),(\w+)=TRUE$", line)
        if inside and m:
            gates.append((m.group(1), m.group(2)))

helps = {}
group = None
for raw in sys.stdin.buffer.read().decode("cp932", "replace").splitlines():
    m = re.match(r"\s+\[(\w+)\]$", raw)
    if m:
        group = m.group(1)
        continue
    m = re.match(r"\s+(\w+)\s+= [^\t]*(?:\t: (.*))?$", raw)
    if m and group:
        helps[(group, m.group(1))] = m.group(2) or ""

print(f"{len(gates)} gates")
for g in gates:
    if g not in helps:
        print(f"NOT IN DUMP {g[0]},{g[1]}")
    elif not helps[g].strip():
        print(f"NO HELP {g[0]},{g[1]}")
    else:
        print(f"help {g[0]},{g[1]}")
