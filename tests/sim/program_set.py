"""The command line the program generators share: --seed, --count, --out and
--prefix, and one file <prefix><seed>_<k>.c per program."""
import argparse
import os


def main(program, prefix):
    """Writes the programs program(seed, k) for k below the count."""
    ap = argparse.ArgumentParser()
    ap.add_argument('--seed', type=int, required=True)
    ap.add_argument('--count', type=int, default=10)
    ap.add_argument('--out', required=True)
    ap.add_argument('--prefix', default=prefix)
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    for k in range(a.count):
        with open(os.path.join(a.out, '%s%d_%d.c' % (a.prefix, a.seed, k)), 'w') as f:
            f.write(program(a.seed, k))
