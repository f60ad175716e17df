#!/usr/bin/env python3
"""Member access: a structure that is still incomplete where it is used has
no member to name (2205), through "->" and through "."; a name that the
complete structure lacks is 2205 as well.  A structure completed before the
use, also through a typedef or a pointer declared while it was incomplete,
is read as usual.  Usage: member-access.py WORK_DIR"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import diagnose

CASES = [
    ('arrow on an incomplete structure', 'struct U;\nint g(struct U *u) { return u->i; } //!', 2205),
    ('any name on an incomplete structure', 'struct U;\nint g(struct U *u) { return u->zz; } //!', 2205),
    ('dot on an incomplete structure', 'struct U;\nextern struct U x;\nint g(void) { return (*&x).i; } //!', 2205),
    ('incomplete union', 'union W;\nint g(union W *w) { return w->i; } //!', 2205),
    ('completed only after the use', 'struct U;\nint g(struct U *u) { return u->i; } //!\nstruct U { int i; };', 2205),
    ('inner structure of that name', 'struct U *up;\nint g(void) { struct U { int i; }; return up->i; } //!', 2205),
    ('no such member', 'struct U { int i; };\nint g(struct U *u) { return u->j; } //!', 2205),
    ('completed before the use',
     'struct U;\nstruct U *up;\ntypedef struct U UT;\nstruct U { int i; struct U *n; };\n'
     'int g(UT *t) { return up->i + t->n->i + (*up).n->i; }', 0),
    ('self-referencing structure', 'struct L { struct L *n; int v; };\nint g(struct L *l) { return l->n->n->v; }', 0),
]

if __name__ == '__main__':
    sys.exit(diagnose.main(CASES))
