#!/usr/bin/env python3
"""The table of the optimizer passes the shipped configuration switches on.

    scripts/shipped_passes.py [--check]

Reads the option lines of the `KX_optimize=1` set of
borvelkx/source/BackMain/borvelkx.acf (each block of lines under the comment
that says why they are on) and the figures of bench/compile/pass_figures.txt,
and writes the table into docs/borvelkx.md between the lines
`<!-- shipped-passes begin -->` and `<!-- shipped-passes end -->`.  A figure is
the change of the programs' code bytes and own executed instructions
(tests/sim/programs, -optimize=1, kxg little and kxb big, bench/compile/
code_classes.py --compare) when the option went on against the set shipped
before it; an option without a measured figure shows a dash.  --check exits
with 1 when the document's table is not the one the files give."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ACF = os.path.join(ROOT, 'borvelkx', 'source', 'BackMain', 'borvelkx.acf')
FIGURES = os.path.join(ROOT, 'bench', 'compile', 'pass_figures.txt')
DOC = os.path.join(ROOT, 'docs', 'borvelkx.md')
BEGIN, END = '<!-- shipped-passes begin -->', '<!-- shipped-passes end -->'


def blocks():
    """(comment, [option=value ...]) of the optimize set, in file order."""
    out, comment, inside = [], [], False
    with open(ACF, encoding='utf-8') as f:
        for raw in f:
            line = raw.strip()
            if not line:
                continue
            if line.startswith('#'):
                if inside:
                    comment.append(line.lstrip('# ').rstrip())
                continue
            if not line.startswith('-'):
                inside = line == 'KX_optimize=1'
                comment = []
                continue
            if not inside:
                continue
            opt = line[2:]
            if comment:
                out.append((' '.join(comment), [opt]))
                comment = []
            elif out:
                out[-1][1].append(opt)
            else:
                out.append(('', [opt]))
    return out


def figures():
    table = {}
    if not os.path.exists(FIGURES):
        return table
    with open(FIGURES, encoding='utf-8') as f:
        for raw in f:
            line = raw.split('#', 1)[0].strip()
            if not line:
                continue
            parts = line.split()
            table[parts[0]] = parts[1:5]
    return table


def render():
    figs = figures()
    rows = ['| option | why it is on | code bytes kxg / kxb | own executed kxg / kxb |',
            '|---|---|---|---|']
    for comment, opts in blocks():
        first = re.split(r'(?<=[a-z)]): |(?<=[a-z)])\. ', comment)[0] if comment else ''
        for i, opt in enumerate(opts):
            name = opt.split('=', 1)[0]
            value = opt.split('=', 1)[1] if '=' in opt else ''
            shown = '`%s`' % name + ('' if value == 'TRUE' else ' = %s' % value)
            f = figs.get(name)
            b = '%s / %s' % (f[0], f[2]) if f else '-'
            e = '%s / %s' % (f[1], f[3]) if f else '-'
            rows.append('| %s | %s | %s | %s |' % (shown, first if i == 0 else '"', b, e))
    return '\n'.join(rows) + '\n'


def main():
    text = open(DOC, encoding='utf-8').read()
    if BEGIN not in text or END not in text:
        sys.exit('shipped_passes.py: %s has no %s ... %s region' % (DOC, BEGIN, END))
    head, rest = text.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    new = head + BEGIN + '\n' + render() + END + tail
    if '--check' in sys.argv[1:]:
        sys.exit(0 if new == text else 1)
    if new != text:
        with open(DOC + '.tmp', 'w', encoding='utf-8') as f:
            f.write(new)
        os.replace(DOC + '.tmp', DOC)


main()
