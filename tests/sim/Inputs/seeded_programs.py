# The command line of the generators that write a folder of programs from
# a seed: program k of seed s is made from random.Random(s * 1000 + k), so
# a slice of a seed is the same programs in a test and in a longer run.
import argparse
import os
import random


def write_seeded_programs(program, stem, functions):
    """program(r, functions) gives a program's text; the programs are
    written as FOLDER/<stem>K.c."""
    ap = argparse.ArgumentParser()
    ap.add_argument('folder')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--programs', type=int, default=4)
    ap.add_argument('--functions', type=int, default=functions)
    a = ap.parse_args()
    os.makedirs(a.folder, exist_ok=True)
    for p in range(a.programs):
        r = random.Random(a.seed * 1000 + p)
        with open(os.path.join(a.folder, '%s%d.c' % (stem, p)), 'w') as f:
            f.write(program(r, a.functions))


def functions_of(r, count, function):
    """The declarations, bodies and main's calls of `count` functions, each
    function(r, n) giving its own (declarations, body lines, call)."""
    decls, bodies, calls = [], [], []
    for n in range(count):
        d, b, c = function(r, n)
        decls += d
        bodies += b + ['']
        calls.append(c)
    return decls, bodies, calls


def program_of(function):
    """program(r, functions) of functions made by function(r, n) and a main
    that calls each of them in turn, with a local k for their calls."""
    def program(r, functions):
        decls, bodies, calls = functions_of(r, functions, function)
        return '\n'.join(['#include "out.h"', ''] + decls + [''] + bodies +
                         ['int main(void)', '{', '    int k;'] + calls + ['    return 0;', '}', ''])
    return program
