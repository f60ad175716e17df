#!/usr/bin/env python3
"""The examples of a document, checked against the toolchain.

A fenced block of the document that follows a line `<!-- file: NAME -->` is an
input: `extract DOC DIR` writes each such block into DIR/NAME.  A block that
follows `<!-- output: NAME -->` is an excerpt of what a program writes:
`compare DOC NAME FILE` finds its lines in FILE in the same order (blanks
collapsed; a line `...` stands for lines left out of the excerpt) and names
the first line it cannot find.

A block that follows `<!-- commands -->` is run: `run DOC DIR [BUILD]` runs
every such block of the document, in order, in one shell started in DIR
(with BUILD, the toolchain's build folder, linked there as `build`).  In a
block whose lines begin with `$ ` those lines are the commands and the lines
after each are an excerpt of what it prints, compared as above; in any other
block every line is a command.  A line that ends in a backslash goes on in
the next.  The first command that fails, or whose output lacks a line of its
excerpt, is named, with the end of what it printed.

A block that follows `<!-- illustrative -->` shows a command that is not run
(a whole build, a long run, a command with a part left for the reader).
`check DOC` finds every code block of the document marked one of these ways:
it names the first fenced block with no mark and the first indented block (a
block of the page must be fenced, so that it can be marked).
"""
import os
import re
import subprocess
import sys
import tempfile


MARK = r'\s*<!-- (file|output|commands|illustrative)(?:: (\S+))? -->\s*$'


def blocks(doc):
    """(kind, name, lines) of every marked block, in the document's order."""
    out = []
    lines = open(doc, encoding='utf-8').read().split('\n')
    i = 0
    while i < len(lines):
        m = re.match(MARK, lines[i])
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


def commands_of(body):
    """(command, excerpt lines) of a commands block."""
    transcript = any(l.startswith('$ ') for l in body)
    out = []
    i = 0
    while i < len(body):
        line = body[i]
        i += 1
        if transcript and not line.startswith('$ '):
            if out:
                out[-1][1].append(line)
            continue
        command = line[2:] if transcript else line
        while command.endswith('\\') and i < len(body):
            command = command + '\n' + body[i]
            i += 1
        if command.strip():
            out.append((command, []))
    return out


def check(doc):
    """Whether every code block of the document is fenced and marked."""
    lines = open(doc, encoding='utf-8').read().split('\n')
    marked = fenced = False
    blank = True
    for n, line in enumerate(lines, 1):
        if fenced:
            fenced = not line.startswith('```')
            continue
        if line.startswith('```'):
            if not marked:
                print('%s: the block at line %d has no mark (file, output, commands or illustrative)' % (doc, n))
                return 1
            fenced, marked = True, False
            continue
        if blank and line.startswith('    ') and line.strip() and not re.match(r'\s*([-*+]|\d+\.)\s', line):
            print('%s: the indented block at line %d is not fenced' % (doc, n))
            return 1
        if re.match(MARK, line):
            marked = True
        elif line.strip():
            marked = False
        blank = not line.strip()
    print('%s: every block is marked' % os.path.basename(doc))
    return 0


def run(doc, folder, build=None):
    todo = [c for k, n, b in blocks(doc) if k == 'commands' for c in commands_of(b)]
    if not todo:
        sys.exit('%s: no commands block' % doc)
    os.makedirs(folder, exist_ok=True)
    if build:
        os.symlink(os.path.abspath(build), os.path.join(folder, 'build'))
    with tempfile.TemporaryDirectory() as record:
        script = ['cd "%s" || exit 1' % folder]
        for n, (command, _) in enumerate(todo):
            script += ['{', command, '} >"%s/out.%d" 2>&1 </dev/null' % (record, n),
                       'echo $? >"%s/status.%d"' % (record, n),
                       '[ "$(cat "%s/status.%d")" = 0 ] || exit 1' % (record, n)]
        subprocess.run(['sh', '-c', '\n'.join(script)])
        for n, (command, excerpt) in enumerate(todo):
            shown = command.replace('\\\n', ' ')
            try:
                status = open('%s/status.%d' % (record, n)).read().strip()
            except OSError:
                print('%s: the command "%s" did not run' % (doc, shown))
                return 1
            have = open('%s/out.%d' % (record, n), encoding='latin-1').read()
            if status != '0':
                print('%s: the command "%s" ended with status %s:' % (doc, shown, status))
                print('\n'.join(have.split('\n')[-20:]))
                return 1
            lines = [squeeze(l) for l in have.split('\n')]
            at = 0
            for line in excerpt:
                want = squeeze(line)
                if not want or want == '...':
                    continue
                while at < len(lines) and lines[at] != want:
                    at += 1
                if at == len(lines):
                    print('%s: the command "%s" does not print "%s" (in this order); it printed:' %
                          (doc, shown, line.strip()))
                    print(have)
                    return 1
                at += 1
    print('%s: %d commands ran as written' % (os.path.basename(doc), len(todo)))
    return 0


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == 'extract':
        extract(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == 'compare':
        sys.exit(compare(sys.argv[2], sys.argv[3], sys.argv[4]))
    elif len(sys.argv) in (4, 5) and sys.argv[1] == 'run':
        sys.exit(run(*sys.argv[2:]))
    elif len(sys.argv) == 3 and sys.argv[1] == 'check':
        sys.exit(check(sys.argv[2]))
    else:
        sys.exit('usage: doc-blocks.py extract DOC DIR | compare DOC NAME FILE | run DOC DIR [BUILD] | check DOC')
