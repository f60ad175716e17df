"""Writes a C89 program of functions that each store a constant into a
variable, store another one into it through a pointer that may reach it
and return the variable: the pointer to the variable itself, to a member,
an element or a byte of it, or handed back by a call; the variable a local,
a static local or a global, of several types; the pointer's store
unconditional, under a condition, or before the direct store.  main prints
every result.  Run through the interprocedural back end its output must be
the host's.

    return_gen.py SEED COUNT > program.c
"""
import random
import sys

TYPES = ['int', 'unsigned int', 'short', 'unsigned char', 'long']
PLACES = ['local', 'static', 'global']
SHAPES = ['scalar', 'member', 'element', 'byte', 'handed', 'whole']
ORDERS = ['after', 'cond', 'before']


def function(k, rnd, out, globals_):
    ty = rnd.choice(TYPES)
    place = rnd.choice(PLACES)
    shape = rnd.choice(SHAPES)
    order = rnd.choice(ORDERS)
    a, b = rnd.randint(1, 100), rnd.randint(101, 200)
    name = 'v%d' % k
    if shape in ('scalar', 'handed', 'byte'):
        decl, ref = '%s %s' % (ty, name), name
    elif shape in ('member', 'whole'):
        decl, ref = 'struct s%d { %s w; %s x; } %s' % (k, ty, ty, name), name + '.x'
    else:
        decl, ref = '%s %s[3]' % (ty, name), name + '[1]'
    body = []
    if place == 'global':
        globals_.append(decl + ';')
    else:
        body.append('    %s%s;' % ('static ' if place == 'static' else '', decl))
    if shape == 'handed':
        body.append('    %s *p = (%s *)pass(&%s);' % (ty, ty, ref))
        store = '*p = %d;' % b
    elif shape == 'byte':
        # the byte that holds the low bits on either byte order: all of them cleared
        body.append('    unsigned char *c = (unsigned char *)&%s;' % ref)
        store = 'c[0] = 0; c[sizeof %s - 1] = 0;' % ref
    elif shape == 'whole':
        body.append('    struct s%d *p = &%s;' % (k, name))
        store = 'p->x = %d;' % b
    else:
        body.append('    %s *p = &%s;' % (ty, ref))
        store = '*p = %d;' % b
    direct = '%s = %d;' % (ref, a)
    if order == 'after':
        body += ['    ' + direct, '    ' + store]
    elif order == 'cond':
        body += ['    ' + direct, '    if (flag) { %s }' % store]
    else:
        body += ['    ' + store, '    ' + direct]
    body.append('    return %s;' % ref)
    out.append('%s f%d(void)\n{\n%s\n}\n' % (ty, k, '\n'.join(body)))


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rnd = random.Random(seed)
    funcs, globals_ = [], []
    for k in range(count):
        function(k, rnd, funcs, globals_)
    print('/* return_gen.py %d %d */' % (seed, count))
    print('#include "out.h"')
    print('int flag = 1;')
    print('void *pass(void *p) { return p; }')
    print('\n'.join(globals_))
    print('\n'.join(funcs))
    print('int main(void)\n{\n    long r;')
    for k in range(count):
        # the result as an argument, and assigned to a variable first
        if rnd.random() < 0.5:
            print('    put_hex((unsigned int)f%d());' % k)
        else:
            print('    r = f%d();\n    put_hex((unsigned int)r);' % k)
    print('    return 0;\n}')


main()
