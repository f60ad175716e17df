#!/usr/bin/env python3
"""Counts the includes of the back end that run up the building.

The back end's folders stand on floors: the IR core and its services at the
bottom (memory, options, the IL, blocks, the dictionary, the machine
description, the dumps), the analyses above them, then the phases in the order
the drivers run them, and the drivers (Drivers/) at the top.  A source
may include a header of its own floor or of one below it.  An include of a
header on a higher floor makes the lower one depend on a phase built on top of
it: such an arrow is what this script counts.  A phase that reaches into the
folder of another phase of its own floor counts as well (the two would then
have to move together).

Usage: scripts/upward_includes.py [--list] [--tools | --mutual | --circle] [SOURCE-DIR]
SOURCE-DIR defaults to borvelkx/source beside this script.  Prints the
number of arrows, then with --list one line an arrow: the including file, the
header, and their floors.  --tools counts only the arrows to the IR tools
that the phases share (the builders of symbols and statements, the LIL leaf
accessors, constant folding, the drivers' entry declarations, data flow's
reference points in the IL core, the dictionary printer).  --mutual counts
instead the pairs of folders (first folders below SOURCE-DIR) that include
each other both ways, and with --list names each pair with its numbers of
includes each way.  --circle measures instead the largest include circle:
the largest set of files each of which reaches every other through the
include graph, where a header also leads to the sources beside it that give
the bodies of what it declares (a source that includes its folder's header
and defines a function of a name the header declares); with --list it names
the files.  Test sources are left out: a test may reach wherever its
fixture must.
"""
import os
import re
import sys

# Lowest first.  A folder not named here stands on the floor of the nearest
# folder above it that is named.  Above the IR core and the analyses stand the
# services the phases call (the profile, constant folding), the reader of
# unit files, and what holds units (the unit file writer, the unit step and
# inliner, the interprocedural framework); then the phases in the order the
# drivers run them: the expansions (the parameter and subscript expansions'
# tools under the expansions that use them), the middle-level optimizer, the
# loop optimizer beside the interprocedural data flow that both read, the
# array-region analysis, the parallelizer, the interprocedural
# parallelization built on it, the parallel runs (simulation, expansion), the
# storage layout, the LIL generator and the low-level optimizer.  Within the
# low-level optimizer the tools its pass families share (KXLOPT/COMMON)
# stand lowest, the families each on the ones whose tests they call (the
# allocator and the LIL reduction under the peephole, the peephole under
# the combiner, the pipeliner under the prefetch), and its pass driver
# (KXLOPT/MAIN), which runs them all, above them.
FLOORS = [
    ("core", ["MEM", "Option", "BackMain", "IL_Tree", "BBlock", "Dict", "CIL_Tree", "MD", "MDUMP"]),
    ("analyses", ["ANALYZE"]),
    ("services", ["Profile", "ConstFold"]),
    ("reading", ["MilGen"]),
    ("units", ["Debugger", "MilInline", "IP_FRAME"]),
    ("expansion tools", ["ParamExpand", "SubscriptExpand"]),
    ("expansions", ["ComplexExpand", "ShortCircuitExpand", "VectorExpand"]),
    ("middle", ["MOPT"]),
    ("loops", ["hopt", "IP_DFLOW"]),
    ("ip regions", ["IP_AFLOW"]),
    ("parallel", ["Parallelize"]),
    ("ip parallel", ["IPS_Parallelize"]),
    ("parallel runs", ["ParallelSimulator", "ParallelExpand"]),
    ("storage", ["Storage"]),
    ("lil", ["KXLilGen"]),
    ("low tools", ["KXLOPT/COMMON"]),
    ("low allocation", ["KXLOPT/ALLOC", "KXLOPT/REDUCE"]),
    ("low branches", ["KXLOPT/BRANCH"]),
    ("low peephole", ["KXLOPT/PEEPHOLE"]),
    ("low combination", ["KXLOPT/COMBINE", "KXLOPT/SWPL"]),
    ("low prefetch", ["KXLOPT/PREFETCH"]),
    ("low driver", ["KXLOPT", "KXLOPT/MAIN"]),
    ("pseudo", ["KXPseudoGen"]),
    ("refine", ["KXrefine"]),
    ("final", ["KXfinal"]),
    ("drivers", ["Drivers"]),
]
# The shared IR tools, by the headers they were or are declared in.
TOOLS = re.compile(r"^(ParamExpand/expand_tools\.h|KXLOPT/REDUCE/lil_[a-z_]+\.h|KXLilGen/lil_gen\.h|"
                   r"MOPT/(constant_folding|calculate|evaluate_node|moptcom)\.h|ConstFold/.*|"
                   r"BackMain/phase_(services|entries)\.h|MilInline/.*dump.*)$")


def is_tool_arrow(rel, header):
    """An arrow to a shared IR tool; of data flow, only the IL core's."""
    if rel.startswith("IL_Tree/") and header.startswith("ANALYZE/DFLOW/"):
        return True
    return bool(TOOLS.match(header))

FLOOR_OF = {folder: i for i, (_, folders) in enumerate(FLOORS) for folder in folders}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def floor_of_path(rel):
    """The floor of a file or header named from the source folder."""
    parts = rel.split("/")
    if len(parts) > 2 and "/".join(parts[:2]) in FLOOR_OF:
        return FLOOR_OF["/".join(parts[:2])]
    return FLOOR_OF.get(parts[0])


def phase_of(rel):
    """The phase folder a path lies in: its first folder, and for the low-level
    optimizer its sub-folder (each is a phase of its own)."""
    parts = rel.split("/")
    if parts[0] == "KXLOPT" and len(parts) > 2:
        return "/".join(parts[:2])
    return parts[0]


def floor_name(n):
    return FLOORS[n][0]


def arrows(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d != "tests")
        for name in sorted(files):
            if not name.endswith((".cpp", ".h", ".def")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            mine = floor_of_path(rel)
            if mine is None:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header = m.group(1)
                    theirs = floor_of_path(header)
                    if theirs is None or not os.path.exists(os.path.join(root, header)):
                        continue
                    if theirs > mine:
                        yield rel, header, mine, theirs
                    elif theirs == mine and mine != 0 and phase_of(rel) != phase_of(header):
                        yield rel, header, mine, theirs


def includes(root):
    """Every include of a header of the source folder: the including file and the header."""
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d != "tests")
        for name in sorted(files):
            if not name.endswith((".cpp", ".h", ".def")):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if m and os.path.exists(os.path.join(root, m.group(1))):
                        yield rel, m.group(1)


def mutual_pairs(root):
    """The folder pairs that include each other both ways, with the counts."""
    count = {}
    for rel, header in includes(root):
        a, b = rel.split("/")[0], header.split("/")[0]
        if a != b:
            count[(a, b)] = count.get((a, b), 0) + 1
    return sorted((a, b, n, count[(b, a)]) for (a, b), n in count.items() if a < b and (b, a) in count)


DECLARED = re.compile(r"^[A-Za-z_][^;{}()#]*?\b([A-Za-z_]\w*)\s*\(", re.M)
DEFINED = re.compile(r"^[A-Za-z_][^;{}()#=]*?\b([A-Za-z_]\w*)\s*\([^;{}]*\)\s*(?:const\s*)?\{", re.M)


def read(root, rel):
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        return f.read()


def include_graph(root):
    """Every file's successors: the headers it includes, and for a header the
    sources beside it that define what it declares."""
    graph = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d != "tests")
        for name in files:
            if name.endswith((".cpp", ".h", ".def")):
                graph[os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")] = set()
    declared, defined = {}, {}
    for rel, header in includes(root):
        if rel not in graph:
            continue
        graph[rel].add(header)
        if rel.endswith(".cpp") and os.path.dirname(rel) == os.path.dirname(header):
            if header not in declared:
                declared[header] = set(DECLARED.findall(read(root, header)))
            if rel not in defined:
                defined[rel] = set(DEFINED.findall(read(root, rel)))
            if declared[header] & defined[rel]:
                graph.setdefault(header, set()).add(rel)
    return graph


def largest_circle(graph):
    """The largest strongly connected component (Tarjan's, without recursion)."""
    index, low, stack, on_stack, best = {}, {}, [], set(), []
    for start in sorted(graph):
        if start in index:
            continue
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        work = [(start, iter(sorted(graph[start])))]
        while work:
            node, successors = work[-1]
            for succ in successors:
                if succ not in index:
                    index[succ] = low[succ] = len(index)
                    stack.append(succ)
                    on_stack.add(succ)
                    work.append((succ, iter(sorted(graph.get(succ, ())))))
                    break
                if succ in on_stack:
                    low[node] = min(low[node], index[succ])
            else:
                work.pop()
                if work:
                    low[work[-1][0]] = min(low[work[-1][0]], low[node])
                if low[node] == index[node]:
                    component = []
                    while True:
                        member = stack.pop()
                        on_stack.discard(member)
                        component.append(member)
                        if member == node:
                            break
                    if len(component) > len(best):
                        best = component
    return sorted(best)


def main(argv):
    listing = "--list" in argv
    tools = "--tools" in argv
    mutual = "--mutual" in argv
    circle = "--circle" in argv
    rest = [a for a in argv if a not in ("--list", "--tools", "--mutual", "--circle")]
    if len(rest) > 1 or any(a.startswith("-") for a in rest) or tools + mutual + circle > 1:
        print("usage: upward_includes.py [--list] [--tools | --mutual | --circle] [SOURCE-DIR]", file=sys.stderr)
        return 2
    root = rest[0] if rest else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "borvelkx", "source")
    if not os.path.isdir(root):
        print(f"upward_includes.py: no folder {root}", file=sys.stderr)
        return 2
    if circle:
        files = largest_circle(include_graph(root))
        print(f"{len(files)} files in the largest include circle")
        if listing:
            for rel in files:
                print(rel)
        return 0
    if mutual:
        pairs = mutual_pairs(root)
        print(f"{len(pairs)} folder pairs that include each other")
        if listing:
            for a, b, ab, ba in pairs:
                print(f"{a} <-> {b}: {ab}/{ba}")
        return 0
    found = [a for a in arrows(root) if not tools or is_tool_arrow(a[0], a[1])]
    print(f"{len(found)} upward includes" + (" to the shared IR tools" if tools else ""))
    if listing:
        for rel, header, mine, theirs in found:
            print(f"{rel} -> {header} ({floor_name(mine)} -> {floor_name(theirs)})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
