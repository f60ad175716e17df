# Runs scripts/twin_batches.py on small folders of sources, one case each,
# and compares the compilations it makes with the expected ones: every
# group is a compilation (a batch, or a source alone).
# Usage: twin_batches_cases.py <script> <work folder>
import os, subprocess, sys

GUARDED = "#ifndef G_H\n#define G_H\nint shared(int);\n#endif\n"
PLAIN = "int %s_value() { return 1; }\n"
# name -> (batch size, {file: text}, expected groups); a file named
# "alone:<f>" is listed as one to compile alone
CASES = {
    "plain sources share a batch": (8, {"a.cpp": PLAIN % "a", "b.cpp": PLAIN % "b", "c.cpp": PLAIN % "c"},
                                    [["a.cpp", "b.cpp", "c.cpp"]]),
    "a batch holds at most its size": (2, {"a.cpp": PLAIN % "a", "b.cpp": PLAIN % "b", "c.cpp": PLAIN % "c"},
                                       [["a.cpp", "b.cpp"], ["c.cpp"]]),
    "sources of two folders share a batch": (8, {"x/a.cpp": PLAIN % "a", "y/b.cpp": PLAIN % "b"},
                                             [["x/a.cpp", "y/b.cpp"]]),
    "a source takes the first batch it fits": (
        2, {"a.cpp": "static int one() { return 1; }\n", "b.cpp": "static long one() { return 1; }\n",
            "c.cpp": PLAIN % "c", "d.cpp": PLAIN % "d"},
        [["a.cpp", "c.cpp"], ["b.cpp", "d.cpp"]]),
    "a macro after the headers ends the batch": (
        8, {"a.cpp": PLAIN % "a", "b.cpp": '#include "g.h"\n#define LIMIT 3\n', "c.cpp": PLAIN % "c", "g.h": GUARDED},
        [["a.cpp", "b.cpp"], ["c.cpp"]]),
    "a macro before a header is compiled alone": (
        8, {"a.cpp": PLAIN % "a", "b.cpp": '#define WIDE 1\n#include "g.h"\n', "c.cpp": PLAIN % "c", "g.h": GUARDED},
        [["a.cpp", "c.cpp"], ["b.cpp"]]),
    "a pragma counts as a macro": (8, {"a.cpp": '#pragma GCC diagnostic ignored "-Wall"\n#include "g.h"\n',
                                       "b.cpp": PLAIN % "b", "g.h": GUARDED}, [["a.cpp"], ["b.cpp"]]),
    "a using-directive ends the batch": (8, {"a.cpp": "using namespace std;\n", "b.cpp": PLAIN % "b",
                                             "c.cpp": PLAIN % "c"}, [["a.cpp"], ["b.cpp", "c.cpp"]]),
    "helpers of one name part": (
        8, {"a.cpp": "namespace {\nvoid fail(int line) { (void)line; }\n}\n",
            "b.cpp": "[[noreturn]] static void fail(const char* text) { throw text; }\n", "c.cpp": PLAIN % "c"},
        [["a.cpp", "c.cpp"], ["b.cpp"]]),
    "a call that a helper would take parts": (
        8, {"a.cpp": "namespace {\nint twice(long x) { return 2 * x; }\n}\n",
            "b.cpp": "int twice(int);\nint use() { return twice(3); }\n", "c.cpp": PLAIN % "c"},
        [["a.cpp", "c.cpp"], ["b.cpp"]]),
    "a member call of the name stays": (
        8, {"a.cpp": "namespace {\nint size() { return 0; }\n}\n",
            "b.cpp": "#include <vector>\nint n(std::vector<int>& v) { return v.size(); }\n"},
        [["a.cpp", "b.cpp"]]),
    "variables and types of one name part": (
        8, {"a.cpp": "namespace {\nint counter = 0;\n}\n", "b.cpp": "static int counter;\n",
            "c.cpp": "struct Item { int v; };\n", "d.cpp": "namespace {\nstruct Item { long v; };\n}\n"},
        [["a.cpp", "c.cpp"], ["b.cpp", "d.cpp"]]),
    "a variable after its type's body parts": (
        8, {"a.cpp": "namespace {\nstruct Counts {\n  int n;\n} table;\n}\n", "b.cpp": "int* table[4];\n"},
        [["a.cpp"], ["b.cpp"]]),
    "constants of one definition part": (
        8, {"a.cpp": "constexpr int REG_A = 1, REG_B = 2;\n", "b.cpp": "constexpr int REG_B = 5;\n"},
        [["a.cpp"], ["b.cpp"]]),
    "an unguarded header is read by one source of a batch": (
        8, {"a.cpp": '#include "t.def"\n', "b.cpp": '#include "g.h"\n', "c.cpp": '#include "t.def"\n',
            "t.def": "ROW(1)\n", "g.h": GUARDED},
        [["a.cpp", "b.cpp"], ["c.cpp"]]),
    "a header read through a guarded one is read once": (
        8, {"a.cpp": '#include "w.h"\n', "b.cpp": '#include "w.h"\n',
            "w.h": '#ifndef W_H\n#define W_H\n#include "t.def"\n#endif\n', "t.def": "ROW(1)\n"},
        [["a.cpp", "b.cpp"]]),
    "a guard that ends before the header's end": (
        8, {"a.cpp": '#include "h.h"\n', "b.cpp": '#include "h.h"\n',
            "h.h": "#ifndef H_H\n#define H_H\n#endif\nstruct After {};\n"},
        [["a.cpp"], ["b.cpp"]]),
    "enumerators of one name from two files part": (
        8, {"a.cpp": '#include "e1.h"\n', "b.cpp": '#include "e2.h"\n', "c.cpp": '#include "e1.h"\n',
            "e1.h": "#pragma once\nenum { RED, GREEN };\n", "e2.h": "#pragma once\nenum {\n  RED // first\n};\n"},
        [["a.cpp", "c.cpp"], ["b.cpp"]]),
    "types of one name from two headers part": (
        8, {"a.cpp": '#include "x/t.h"\n', "b.cpp": '#include "y/t.h"\n', "c.cpp": '#include "x/t.h"\n',
            "x/t.h": "#pragma once\nstruct Point {\n  int x;\n};\n", "y/t.h": "#pragma once\nstruct Point : Base {\n};\n"},
        [["a.cpp", "c.cpp"], ["b.cpp"]]),
    "a source listed alone stays alone": (8, {"a.cpp": PLAIN % "a", "alone:b.cpp": PLAIN % "b",
                                              "c.cpp": PLAIN % "c"}, [["a.cpp", "c.cpp"], ["b.cpp"]]),
}


def run_case(script, work, size, files):
    os.makedirs(work)
    listing = []
    for name, text in files.items():
        alone = name.startswith("alone:")
        name = name[6:] if alone else name
        path = os.path.join(work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        if name.endswith(".cpp"):
            listing.append(("alone " if alone else "") + path)
    with open(os.path.join(work, "sources"), "w") as f:
        f.write("\n".join(listing) + "\n")
    out = subprocess.run([sys.executable, script, os.path.join(work, "batches"), str(size),
                          os.path.join(work, "sources")], capture_output=True, text=True, check=True).stdout
    groups = []
    for line in out.split():
        if line.endswith(".cxx"):
            groups.append([l.split('"')[1] for l in open(line) if l.startswith("#include")])
        else:
            groups.append([line])
    return sorted(sorted(os.path.relpath(p, work) for p in g) for g in groups)


script, work = sys.argv[1], sys.argv[2]
failures = 0
for n, (name, (size, files, expected)) in enumerate(CASES.items()):
    got = run_case(script, os.path.join(work, str(n)), size, files)
    if got != sorted(sorted(g) for g in expected):
        failures += 1
        print("%s: FAIL: %s, expected %s" % (name, got, expected))
print("cases: %d failures: %d" % (len(CASES), failures))
sys.exit(1 if failures else 0)
