#!/usr/bin/env python3
"""The examples of a document, checked against the toolchain.

A fenced block of the document that follows a line `<!-- file: NAME -->` is an
input: `extract DOC DIR` writes each such block into DIR/NAME.  A block that
follows `<!-- output: NAME -->` is an excerpt of what a program writes:
`compare DOC NAME FILE` finds its lines in FILE in the same order (blanks
collapsed; a line `...` stands for lines left out of the excerpt) and names
the first line it cannot find.
"""
import os
import re
import sys


def blocks(doc):
    """(kind, name, lines) of every marked block, in the document's order."""
    out = []
    lines = open(doc, encoding='utf-8').read().split('\n')
    i = 0
    while i < len(lines):
        m = re.match(r'\s*<!-- (file|output): (\S+) -->\s*$', lines[i])
        i += 1
        if not m:
            continue
        while i < len(lines) and not lines[i].strip():
            i += 1
        if i >= len(lines) or not lines[i].startswith('```'):
            sys.exit('%s: the %s block %s has no fenced block after its mark' % (doc, m.group(1), m.group(2)))
        i += 1
        body = []
        while i < len(lines) and not lines[i].startswith('```'):
            body.append(lines[i])
            i += 1
        if i >= len(lines):
            sys.exit('%s: the %s block %s does not end' % (doc, m.group(1), m.group(2)))
        i += 1
        out.append((m.group(1), m.group(2), body))
    return out


def squeeze(text):
    return ' '.join(text.split())


def extract(doc, folder):
    names = []
    for kind, name, body in blocks(doc):
        if kind != 'file':
            continue
        if name in names or '/' in name or '\\' in name:
            sys.exit('%s: input name %s is used twice or names a folder' % (doc, name))
        names.append(name)
        with open(os.path.join(folder, name), 'w', encoding='utf-8') as f:
            f.write('\n'.join(body) + '\n')
    print('\n'.join(names))


def compare(doc, name, path):
    found = [b for k, n, b in blocks(doc) if k == 'output' and n == name]
    if len(found) != 1:
        sys.exit('%s: %d output blocks named %s' % (doc, len(found), name))
    have = [squeeze(l) for l in open(path, encoding='latin-1').read().split('\n')]
    at = 0
    for line in found[0]:
        want = squeeze(line)
        if not want or want == '...':
            continue
        while at < len(have) and have[at] != want:
            at += 1
        if at == len(have):
            print('%s: the line "%s" of block %s is not in %s (in this order)' % (doc, line.strip(), name, path))
            return 1
        at += 1
    print('block %s matches' % name)
    return 0


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == 'extract':
        extract(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == 'compare':
        sys.exit(compare(sys.argv[2], sys.argv[3], sys.argv[4]))
    else:
        sys.exit('usage: doc-blocks.py extract DOC DIR | compare DOC NAME FILE')
