# Checks an object listing against its object: every code-section line's
# CODE column must hold the bytes that the object's section holds at that
# line's OFFSET, and the lines must cover the section without gap or overlap.
# A relocated value is listed in angle brackets; the object holds zeros
# there until the linker fills them, and a .RES.W fill lists its size.
# With --sizes in place of the section, the listing's statistics are checked
# against the sizes of the object's sections instead.
import re
import struct
import sys


def headers(path):
    """The object's section headers by name, its bytes and its byte order."""
    data = open(path, 'rb').read()
    if data[:4] != b'\x7fELF':
        sys.exit('not an ELF object: ' + path)
    order = '<' if data[5] == 1 else '>'
    shoff, = struct.unpack_from(order + 'I', data, 32)
    shentsize, shnum, shstrndx = struct.unpack_from(order + 'HHH', data, 46)
    heads = [struct.unpack_from(order + 'IIIIIIIIII', data, shoff + i * shentsize) for i in range(shnum)]
    strtab = heads[shstrndx]
    names = data[strtab[4]:strtab[4] + strtab[5]]
    return {names[h[0]:names.index(b'\0', h[0])].decode(): h for h in heads}, data, order


def sections(path):
    heads, data, order = headers(path)
    return {name: data[h[4]:h[4] + h[5]] if h[1] != 8 else b'' for name, h in heads.items()}, order


def check_sizes(listing, obj):
    """The statistics' "<KIND> SECTION (<name>): <hex> Byte(s)" lines against
    the sizes of the object's sections (0 where it has none)."""
    have = {name: h[5] for name, h in headers(obj)[0].items()}
    bad = 0
    for line in open(listing, encoding='latin-1'):
        m = re.match(r'\s*\w+\s+SECTION \((.*)\):\s+([0-9A-F]+) Byte\(s\)', line)
        if m:
            name, size = m.group(1), int(m.group(2), 16)
            ok = size == have.get(name, 0)
            bad += not ok
            print('%s %s %d%s' % ('same' if ok else 'DIFFERENT', name, size, '' if ok else ' (object %d)' % have.get(name, 0)))
    print('sizes agree' if not bad else 'sizes differ')


def listed(path, section):
    lines = open(path, encoding='latin-1').read().split('\n')
    start = next(i for i, l in enumerate(lines) if l.startswith('SCT OFFSET'))
    current = ''
    items = []
    for l in lines[start + 1:]:
        if l.startswith('******** STATISTICS'):
            break
        if l[:3].strip():
            current = l[:3].strip()
        if current != section or len(l) < 14 or not l[4:12].strip() or l[13] == ' ':
            continue
        offset = int(l[4:12], 16)
        code = l[13:23].strip()
        items.append((offset, code, l[36:48].strip()))
    return items


def main():
    listing, obj, section = sys.argv[1:4]
    if section == '--sizes':
        return check_sizes(listing, obj)
    secs, order = sections(obj)
    body = secs[section]
    items = listed(listing, section)
    at = 0
    bad = 0
    for offset, code, insn in items:
        if offset != at:
            print('gap or overlap at %08X (expected %08X)' % (offset, at))
            bad += 1
            at = offset
        if code.startswith('<'):
            n = (len(code) - 2) // 2
            want = bytes(n)
        elif insn == '.RES.W':
            n, want = 2, bytes(2)
        else:
            n = len(code) // 2
            value = int(code, 16)
            if n == 4 and insn not in ('.DATA.L',):
                # a 32-bit instruction: high half first, each half in target order
                want = struct.pack(order + 'HH', value >> 16, value & 0xFFFF)
            else:
                want = value.to_bytes(n, 'little' if order == '<' else 'big')
        if body[at:at + n] != want:
            print('at %08X the listing has %s, the object %s' % (at, want.hex().upper(), body[at:at + n].hex().upper()))
            bad += 1
        at += n
    print('%s: %d of %d bytes listed, %d mismatches' % (section, at, len(body), bad))


main()
