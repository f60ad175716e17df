# Writes a C program of long member chains q->p->p-> ... ->v over a ring of
# self-referential structures: each case reads and stores members through
# chains of many lengths from two pointers into one ring, several in one
# statement, so that every chain's Object may alias every other and the
# alias references of one long statement join their blocks in evaluation
# order.  The values are unsigned, and a statement that stores twice puts a
# sequence point between the stores.  A reference placed on the wrong side of a store keeps a stale
# value (or reads a new one too early) and the output differs from the
# host's.
#
# With `wide` the links pass through a second structure and a union as well
# (q->o->p, q->w->p), and some cases only read, read around a call or a
# store to a global, or store to one link between reads: a read's alias
# references wait while nothing in the function may define what they name,
# and are made once something may.
#
# With `shapes` the links are also written the other ways that reach a link
# through the one below it: (*X).p, a cast ((struct s *)X)->p, pointer
# arithmetic (X + g_zero)->p and an index X[g_zero].p, mixed with X->p in
# one chain, so that the Object of a link is found through the name of the
# link below it where the form allows and through the whole form where not.
#
# usage: memberchain_gen.py SEED COUNT [wide|shapes] > program.c
import random
import sys

from genmain import write_main

RING = 7


WIDE = False
SHAPES = False


def shaped_link(rng, e, member):
    form = rng.choice(['arrow', 'arrow', 'dot', 'cast', 'plus', 'index'])
    if form == 'dot':
        return '(*%s).%s' % (e, member)
    if form == 'cast':
        return '((struct s *)%s)->%s' % (e, member)
    if form == 'plus':
        return '(%s + g_zero)->%s' % (e, member)
    if form == 'index':
        return '%s[g_zero].%s' % (e, member)
    return '%s->%s' % (e, member)


def chain(rng, root, longest):
    # mostly short, some past the lengths at which a block's chain is
    # searched through its index rather than walked
    n = rng.choice([0, 1, 2, 3, rng.randint(4, 15), rng.randint(16, longest)])
    if SHAPES:
        e = root
        for _ in range(n):
            e = shaped_link(rng, e, 'p')
        return shaped_link(rng, e, 'v')
    if not WIDE:
        return root + '->p' * n + '->v'
    links = ''.join(rng.choice(['->p', '->p', '->o->p', '->w->p']) for _ in range(n))
    return root + links + rng.choice(['->v', '->v', '->o->v'])


def read_only_case(rng, k, out, longest):
    # reads alone, or around what may define a link: a call, a global, a store
    form = rng.randrange(4)
    out.append('static unsigned int case%d(struct s *q, struct s *r)' % k)
    out.append('{')
    out.append('    unsigned int t = %du;' % rng.randrange(100))
    for i in range(rng.randint(2, 6)):
        a, b = (chain(rng, rng.choice('qr'), longest) for _ in range(2))
        out.append('    t = t * 7u + (%s %s %s);' % (a, rng.choice(['+', '^', '-']), b))
        if i == 1 and form == 1:
            out.append('    t += sum();')
        elif i == 1 and form == 2:
            out.append('    g_count += t & 15u;')
        elif i == 1 and form == 3:
            out.append('    %s = t & 0xffu;' % chain(rng, rng.choice('qr'), longest))
    out.append('    return t + %s + g_count;' % chain(rng, 'q', longest))
    out.append('}')


def case(rng, k, out):
    longest = rng.choice([20, 40, 70])
    if WIDE and rng.randrange(2):
        read_only_case(rng, k, out, longest)
        return
    out.append('static unsigned int case%d(struct s *q, struct s *r)' % k)
    out.append('{')
    out.append('    unsigned int t = 0;')
    for _ in range(rng.randint(2, 5)):
        form = rng.randrange(4)
        a, b, c, d = (chain(rng, rng.choice('qr'), longest) for _ in range(4))
        op = rng.choice(['+', '^', '-', '*'])
        if form == 0:
            out.append('    %s = %s %s %s;' % (a, b, op, c))
        elif form == 1:
            out.append('    t += %s;' % a)
            out.append('    %s = t %s %s;' % (b, op, c))
            out.append('    t += %s;' % a)
        elif form == 2:
            out.append('    t += (%s = %s + 1u, %s = %s %s %s);' % (c, d, a, b, op, c))
        else:
            out.append('    t = t * 3u + (%s %s %s %s %s);' % (a, op, b, op, c))
            out.append('    %s = t & 0xffffu;' % d)
    out.append('    return t + %s;' % chain(rng, 'q', longest))
    out.append('}')


def main():
    global WIDE, SHAPES
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    WIDE = len(sys.argv) > 3 and sys.argv[3] == 'wide'
    SHAPES = len(sys.argv) > 3 and sys.argv[3] == 'shapes'
    rng = random.Random(seed)
    if WIDE:
        out = ['/* memberchain_gen.py %d %d wide */' % (seed, count), '#include "out.h"',
               'struct t;', 'union u;',
               'struct s { struct s *p; unsigned int v; struct t *o; union u *w; };',
               'struct t { struct s *p; unsigned int v; };',
               'union u { struct s *p; unsigned long x; };',
               'static struct s ring[%d];' % RING, 'static struct t ring2[%d];' % RING,
               'static union u ring3[%d];' % RING, 'static unsigned int g_count;',
               'static unsigned int sum(void);']
    elif SHAPES:
        out = ['/* memberchain_gen.py %d %d shapes */' % (seed, count), '#include "out.h"',
               'struct s { struct s *p; unsigned int v; };', 'static struct s ring[%d];' % RING,
               'static int g_zero;']
    else:
        out = ['/* memberchain_gen.py %d %d */' % (seed, count), '#include "out.h"',
               'struct s { struct s *p; unsigned int v; };', 'static struct s ring[%d];' % RING]
    for k in range(count):
        case(rng, k, out)
    # the ring's links in a fixed order, each node's value its place
    order = list(range(RING))
    rng.shuffle(order)
    out.append('static unsigned int sum(void)')
    out.append('{')
    out.append('    unsigned int s = 0;')
    out.append('    int i;')
    out.append('    for (i = 0; i < %d; ++i)' % RING)
    out.append('        s = s * 31u + ring[i].v;')
    out.append('    return s;')
    out.append('}')
    out.append('static void tie(void)')
    out.append('{')
    for i in range(RING):
        out.append('    ring[%d].p = &ring[%d];' % (order[i], order[(i + 1) % RING]))
        out.append('    ring[%d].v = %du;' % (i, i * 5 + 1))
    if WIDE:
        # the second structure and the union lead back into the ring
        for i in range(RING):
            out.append('    ring[%d].o = &ring2[%d];' % (i, (i * 3 + 1) % RING))
            out.append('    ring[%d].w = &ring3[%d];' % (i, (i * 5 + 2) % RING))
            out.append('    ring2[%d].p = &ring[%d];' % (i, order[(i + 2) % RING]))
            out.append('    ring2[%d].v = %du;' % (i, i * 11 + 3))
            out.append('    ring3[%d].p = &ring[%d];' % (i, order[(i + 4) % RING]))
    out.append('}')
    calls = ['(tie(), 0)']
    for k in range(count):
        q, r = rng.randrange(RING), rng.randrange(RING)
        calls.append('case%d(&ring[%d], &ring[%d])' % (k, q, r))
        calls.append('sum()')
    write_main(out, calls)
    print('\n'.join(out))


if __name__ == '__main__':
    main()
