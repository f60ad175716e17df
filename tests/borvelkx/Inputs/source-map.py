#!/usr/bin/env python3
"""Checks the source map of docs/architecture.md against the tree.

Every folder of the back end's sources (the top folders, and the sub-folders
of those the map gives a map of their own), of the linker and of the link-time
optimizer's files must have its row, and every row must name what exists.
Prints one line per fault and exits 1 if there is any.

Usage: source-map.py ARCHITECTURE.md REPOSITORY-ROOT
"""
import os
import re
import sys

doc, root = sys.argv[1], sys.argv[2]
text = open(doc, encoding='utf-8').read()
faults = []


def section(title):
    """The rows of the tables under a heading, up to the next heading."""
    m = re.search(r'^### ' + re.escape(title) + r'\n(.*?)(?=^### |^## |\Z)', text, re.M | re.S)
    if not m:
        faults.append('no section "%s"' % title)
        return []
    return re.findall(r'^\| `([^`]+)`', m.group(1), re.M)


def folders(base, depth_of):
    """Folders under base (tests and hidden ones left out), with their
    sub-folders where depth_of(folder) says so."""
    out = []
    for name in sorted(os.listdir(base)):
        path = os.path.join(base, name)
        if not os.path.isdir(path) or name == 'tests' or name.startswith('.'):
            continue
        out.append(name + '/')
        if depth_of(name):
            out += [name + '/' + s for s in folders(path, lambda n: depth_of(name + '/' + n))]
    return out


def check(title, base, depth_of, extra_rows=()):
    rows = section(title) + list(extra_rows)
    have = folders(base, depth_of)
    for f in have:
        if f not in rows:
            faults.append('%s: no row for %s' % (title, f))
    for r in rows:
        if r.endswith('/') and r not in have:
            faults.append('%s: a row for %s, which is not there' % (title, r))


# the folders whose sub-folders have rows of their own
with_sub_folders = {'ANALYZE', 'KXLOPT', 'KXLOPT/SWPL', 'KXfinal', 'MOPT'}
check('The back end, `borvelkx/source/`', os.path.join(root, 'borvelkx', 'source'), lambda n: n in with_sub_folders,
      section('The analyses, `borvelkx/source/ANALYZE/`') + section('The low-level optimizer, `borvelkx/source/KXLOPT/`'))
check('The linker, `ravbind/`', os.path.join(root, 'ravbind'), lambda n: False)
check('The link-time optimizer, `ravbind/OT/`', os.path.join(root, 'ravbind', 'OT'), lambda n: False)

# The optimizer's sub-map names files and groups of files by prefix: each
# source of OT/ falls under a row.
patterns = []
for cell in re.findall(r'^\| ([^|]+) \|', re.search(r'### The link-time optimizer.*?(?=^### )', text, re.M | re.S).group(0), re.M):
    for name in re.findall(r'`([^`]+)`', cell):
        patterns.append(re.compile('^' + re.escape(name).replace(r'\*', '.*') + r'(\.h|\.cpp)?$'))
ot = os.path.join(root, 'ravbind', 'OT')
for d in sorted(os.listdir(ot)):
    if not os.path.isdir(os.path.join(ot, d)):
        continue
    sources = [f for f in os.listdir(os.path.join(ot, d)) if f.endswith('.cpp')]
    if len(sources) > 40:
        faults.append('OT/%s/: %d sources, more than a folder of 40' % (d, len(sources)))
    for f in sorted(os.listdir(os.path.join(ot, d))):
        if f.endswith('.cpp') and not any(p.match(f) or p.match(f[:-4]) for p in patterns):
            faults.append('OT/: no row covers %s' % f)

# The linker's core reaches the optimizer through the hooks it installs, so
# that the core builds and reads without it.
ob = os.path.join(root, 'ravbind', 'OB')
for d in (ob, os.path.join(ob, 'tests')):
    for f in sorted(os.listdir(d)):
        if f.endswith(('.cpp', '.h')) and re.search(r'^#include "OT/', open(os.path.join(d, f), encoding='utf-8').read(), re.M):
            faults.append('OB/: %s includes an optimizer header' % f)

# The optimizer's set-up steps and look-ups are the floor its reader, its
# codecs, its driver and its passes stand on: none of their files includes a
# header from above.
above = ('iop', 'codec', 'driver', 'update', 'branch', 'string', 'samecode', 'register', 'cache', 'varaccess')
setup = os.path.join(ot, 'setup')
for f in sorted(os.listdir(setup)):
    if f.endswith(('.cpp', '.h')):
        for up in re.findall(r'^#include "OT/([a-z]+)/', open(os.path.join(setup, f), encoding='utf-8').read(), re.M):
            if up in above:
                faults.append('OT/setup/%s includes a header of OT/%s/' % (f, up))

# A row is one line of what lives there: the story of how the parts work
# together goes to the internals pages.
for line in text.split('\n'):
    if line.startswith('| `'):
        words = len(re.findall(r'\S+', line.replace('|', ' ')))
        if words > 100:
            faults.append('a row of %d words, over 100: %s' % (words, line[:40]))

for f in faults:
    print(f)
sys.exit(1 if faults else 0)
