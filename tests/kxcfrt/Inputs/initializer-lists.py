#!/usr/bin/env python3
"""An initializer list holds at least one initializer: empty braces are the
syntax error 2500 at the "}", for objects with static storage and automatic
ones, arrays, structures, scalars and inner lists.  Usage: initializer-lists.py WORK_DIR"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import diagnose

PROLOGUE = 'struct S { int a; int b[2]; };\n'

CASES = [
    ('empty array list', 'int a[3] = {}; //!', 2500),
    ('empty structure list', 'struct S s = {}; //!', 2500),
    ('empty scalar list', 'int x = {}; //!', 2500),
    ('empty inner list', 'int b[2][2] = { {}, { 1 } }; //!', 2500),
    ('empty member list', 'struct S s = { 1, {} }; //!', 2500),
    ('empty automatic array list', 'void g(void) { int c[2] = {}; } //!', 2500),
    ('empty automatic structure list', 'void g(void) { struct S t = {}; } //!', 2500),
    ('lists with values', 'int a[3] = { 0 }; struct S s = { 1, { 2 } }; int x = { 3 };\n'
     'int b[2][2] = { { 1 }, 2, 3 }; void g(void) { int c[2] = { 0, }; struct S t = { 0 }; }', 0),
]

if __name__ == '__main__':
    sys.exit(diagnose.main(CASES, PROLOGUE))
