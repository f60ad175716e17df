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
# usage: memberchain_gen.py SEED COUNT > program.c
import random
import sys

from genmain import write_main

RING = 7


def chain(rng, root, longest):
    # mostly short, some past the lengths at which a block's chain is
    # searched through its index rather than walked
    n = rng.choice([0, 1, 2, 3, rng.randint(4, 15), rng.randint(16, longest)])
    return root + '->p' * n + '->v'


def case(rng, k, out):
    longest = rng.choice([20, 40, 70])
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
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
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
