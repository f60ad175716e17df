# Prints the inter-module information of an object's $iop section: the
# header, one line per entry of the block-header table (kind, offset, size;
# the number of variable records for kind 0x45), the pooled strings, and
# whether the table starts where the string block ends, and the call-group
# records with the instruction word at the offset each names and, for a
# record that names a load, the register it loads and the address it reads;
# the function-call records with each call's two flag bytes, its offset,
# the instruction word there and its callee; the branch points and the
# recursive calls with the word at their offsets; the module and section
# records; the returns, the pool literals and the PC-relative loads, the
# second literal information and the alignment gaps.
# Usage: iop-blocks.py object
import struct, sys

data = open(sys.argv[1], "rb").read()
end = ">" if data[5] == 2 else "<"
shoff, = struct.unpack_from(end + "I", data, 0x20)
shnum, shstrndx = struct.unpack_from(end + "HH", data, 0x30)
heads = [struct.unpack_from(end + "10I", data, shoff + 40 * i) for i in range(shnum)]
names = heads[shstrndx][4]
iop = next(h for h in heads if data[names + h[0]:].split(b"\0")[0] == b"$iop")
section = data[iop[4]:iop[4] + iop[5]]
size, name, gopt, count = struct.unpack_from(end + "IIHH", section, 0)
if size != len(section):
    print("prefix size %d, section size %d" % (size, len(section)))
info = section[12 * (count + 1):]
if info[:4] != b"\x7fOPT":
    sys.exit("no header")
version, language, entry, table, entries = struct.unpack_from(">BBHII", info, 4)
print("version %d language %d entry %d" % (version, language, entry))
strings = None
for k in range(entries):
    mark, kind, offset, length = struct.unpack_from(">BBII", info, table + entry * k)
    line = "block 0x%02x offset 0x%x size %d" % (kind, offset, length)
    if mark != 0xFF:
        line += " bad mark %#x" % mark
    if kind == 0x45:
        line += " records %d" % (length // 30)
    if kind == 0x01:
        strings = (offset, length)
    print(line)
def pooled(index):
    if not strings or index == 0:
        return ""
    pool = info[strings[0]:strings[0] + strings[1]]
    return pool[index:].split(b"\0")[0].decode("latin-1")
def code_word(section_name, offset):
    h = next((h for h in heads if data[names + h[0]:].split(b"\0")[0].decode("latin-1") == section_name), None)
    if not h or offset + 2 > h[5]:
        return None
    return struct.unpack_from(end + "H", data, h[4] + offset)[0]
if strings:
    pool = info[strings[0]:strings[0] + strings[1]]
    print("strings:", " ".join(s.decode("latin-1") for s in pool[1:-1].split(b"\0")))
    if table == strings[0] + strings[1] and len(info) == table + entry * entries:
        print("table at the end of the string block")
# the call-group records: each names a call or jump through a register,
# shown with the instruction word that stands at its offset
for k in range(entries):
    mark, kind, offset, length = struct.unpack_from(">BBII", info, table + entry * k)
    if kind not in (0xa2, 0xa4):
        continue
    for at in range(offset, offset + length, 17):
        name, where, a, b, kind_of_call = struct.unpack_from(">IIiiB", info, at)
        word = code_word(pooled(name), where)
        line = "call group %s+0x%x word %s a %d b %d type %d" % (pooled(name), where,
               "%04x" % word if word is not None else "-", a, b, kind_of_call)
        # a named load is a PC-relative MOV into a register: which one, and
        # the address it reads
        load = code_word(pooled(name), b) if b != -1 else None
        if load is not None and load >> 12 == 0xD:
            line += " load R%d from %d" % ((load >> 8) & 15, ((b + 4) & ~3) + (load & 0xFF) * 4)
        elif load is not None and load >> 12 == 0x9:
            line += " load R%d from %d" % ((load >> 8) & 15, b + 4 + (load & 0xFF) * 2)
        print(line)
# the stack-access records: each frame-corrected constant of a function,
# shown with the halfword that stands at its offset from the function
symtab = next((h for h in heads if h[1] == 2), None)
symbols = {}
if symtab:
    strtab = heads[symtab[6]]
    for at in range(symtab[4], symtab[4] + symtab[5], 16):
        name, value = struct.unpack_from(end + "II", data, at)
        symbols[data[strtab[4] + name:].split(b"\0")[0].decode("latin-1")] = value
for k in range(entries):
    mark, kind, offset, length = struct.unpack_from(">BBII", info, table + entry * k)
    if kind != 0x60:
        continue
    at = offset
    while at < offset + length:
        name, count = struct.unpack_from(">II", info, at)
        at += 8
        function = pooled(name)
        for i in range(count):
            where, size, access = struct.unpack_from(">IIB", info, at)
            at += 9
            word = code_word("P", symbols.get(function, 0) + where)
            print("stack access %s+0x%x size %d kind %d word %s" % (function, where, size, access,
                  "%04X" % word if word is not None else "-"))
# the function-call records: per function its calls, each with its two flag
# bytes, its offset in the section and the word there, its live-register
# words and its callee
for k in range(entries):
    mark, kind, offset, length = struct.unpack_from(">BBII", info, table + entry * k)
    if kind != 0x50:
        continue
    at = offset
    while at < offset + length:
        name, section_name, stack, flags, count = struct.unpack_from(">IIIB3xI", info, at)
        at += 20
        print("calls of %s stack %d flags 0x%02x count %d" % (pooled(name), stack, flags, count))
        for i in range(count):
            first, second, live1, live2, where, callee = struct.unpack_from(">BBIIII", info, at)
            at += 18
            word = code_word(pooled(section_name), where)
            print("  call 0x%02x 0x%02x at 0x%x word %s live %x %x callee %s" % (first, second, where,
                  "%04x" % word if word is not None else "-", live1, live2,
                  pooled(callee) if callee else "none"))
# the branch points of the code-block records (labels left out): each with
# its type, its displacement value and the word at its offset
for k in range(entries):
    mark, kind, offset, length = struct.unpack_from(">BBII", info, table + entry * k)
    if kind not in (0xc1, 0xc2):
        continue
    for at in range(offset, offset + length, 13):
        name, where, value, type_of_point = struct.unpack_from(">IIiB", info, at)
        if type_of_point in (10, 11):
            continue
        word = code_word(pooled(name), where)
        print("branch %s+0x%x type %d value %d word %s" % (pooled(name), where, type_of_point, value,
              "%04x" % word if word is not None else "-"))
# the recursive-call records: each call's offset from its function's start
for k in range(entries):
    mark, kind, offset, length = struct.unpack_from(">BBII", info, table + entry * k)
    if kind != 0x51:
        continue
    at = offset
    while at < offset + length:
        name, count = struct.unpack_from(">II", info, at)
        at += 8
        for i in range(count):
            where, = struct.unpack_from(">I", info, at)
            at += 4
            word = code_word("P", symbols.get(pooled(name), 0) + where)
            print("recursive call %s+0x%x word %s" % (pooled(name), where, "%04x" % word if word is not None else "-"))
# the unit's own blocks: the module record (compile time, option flags,
# processor code, arithmetic-unit flags, object and source names) and the
# section records with their class bytes
def records(kind):
    for k in range(entries):
        mark, block_kind, offset, length = struct.unpack_from(">BBII", info, table + entry * k)
        if block_kind == kind:
            yield offset, length
for offset, length in records(0x00):
    time = info[offset:offset + 14].decode("latin-1")
    flags, cpu, unit, zero, obj, zero2, source = struct.unpack_from(">BBB3sIII", info, offset + 14)
    print("module time %s flags 0x%02x cpu 0x%02x unit 0x%02x object %s source %s%s" % (time, flags, cpu, unit,
          pooled(obj), pooled(source), "" if zero == b"\0\0\0" and zero2 == 0 else " nonzero padding"))
for offset, length in records(0x30):
    for at in range(offset, offset + length, 6):
        name, kind_of_section, zero = struct.unpack_from(">IBB", info, at)
        print("section %s class 0x%02x%s" % (pooled(name), kind_of_section, "" if zero == 0 else " nonzero"))
# the return records: each return's kind and offset in its function, with
# the word there
for offset, length in records(0x54):
    at = offset
    while at < offset + length:
        name, section_name, local, count = struct.unpack_from(">IIB3xI", info, at)
        at += 16
        for i in range(count):
            kind_of_return, where = struct.unpack_from(">B3xI", info, at)
            at += 8
            word = code_word(pooled(section_name), symbols.get(pooled(name), 0) + where)
            print("return %s+0x%x kind %d global %d word %s" % (pooled(name), where, kind_of_return, 1 - local,
                  "%04x" % word if word is not None else "-"))
# the literals of the pools and the PC-relative loads, each with the word at
# its offset and, for a load, the place it reads
for offset, length in records(0xa1):
    for at in range(offset, offset + length, 15):
        name, where, size, flags, count = struct.unpack_from(">IIIBH", info, at)
        print("literal %s+0x%x size %d flags 0x%02x count %d" % (pooled(name), where, size, flags, count))
for offset, length in records(0xa3):
    for at in range(offset, offset + length, 9):
        name, where, flags = struct.unpack_from(">IIB", info, at)
        word = code_word(pooled(name), where)
        line = "literal load %s+0x%x flags 0x%02x word %s" % (pooled(name), where, flags,
               "%04x" % word if word is not None else "-")
        if word is not None and word >> 12 == 0xD:
            line += " reads 0x%x" % (((where + 4) & ~3) + (word & 0xFF) * 4)
        elif word is not None and word >> 12 == 0x9:
            line += " reads 0x%x" % (where + 4 + (word & 0xFF) * 2)
        print(line)
# the second literal information: per code section its pool items, each with
# its flags, the load that reads it (-1 none) and the word at its position
for offset, length in records(0xa5):
    at = offset
    while at < offset + length:
        name, count = struct.unpack_from(">II", info, at)
        at += 8
        for i in range(count):
            flags, where, load = struct.unpack_from(">BIi", info, at)
            at += 9
            h = next((h for h in heads if data[names + h[0]:].split(b"\0")[0].decode("latin-1") == pooled(name)),
                     None)
            word = "%08x" % struct.unpack_from(end + "I", data, h[4] + where)[0] if h and where + 4 <= h[5] else "-"
            print("second literal %s+0x%x flags 0x%02x load %d word %s" % (pooled(name), where, flags, load, word))
# the function records (value and size beside the ELF symbol's), the
# variable records, and the register-save records with their save, restore
# and return points, each with the word at its place
elf_sizes = {}
if symtab:
    for at in range(symtab[4], symtab[4] + symtab[5], 16):
        name, value, size = struct.unpack_from(end + "III", data, at)
        elf_sizes[data[strtab[4] + name:].split(b"\0")[0].decode("latin-1")] = (value, size)
def agrees(name, value, size):
    return "agrees" if elf_sizes.get(name) == (value, size) else "differs from %s" % (elf_sizes.get(name),)
for offset, length in records(0x43):
    for at in range(offset, offset + length, 21):
        name, section_name, value, size, f1, f2, f3, f4, f5 = struct.unpack_from(">IIII5B", info, at)
        print("function %s in %s value 0x%x size %d flags %02x %02x %02x %02x %02x, symbol %s" % (pooled(name),
              pooled(section_name), value, size, f1, f2, f3, f4, f5, agrees(pooled(name), value, size)))
for offset, length in records(0x45):
    for at in range(offset, offset + length, 30):
        name, section_name, value, size, align, flags, type_class, options, local, source, owner = \
            struct.unpack_from(">IIIIBBHBBII", info, at)
        print("variable %s in %s value 0x%x size %d flags %02x %02x type 0x%x options %02x class %d owner %s, symbol %s" % (
              pooled(name) or "-", pooled(section_name), value, size, align, flags, type_class, options, local,
              pooled(owner) or "-", agrees(pooled(name), value, size)))
for offset, length in records(0x74):
    at = offset
    while at < offset + length:
        name, section_name, value, used1, used2, saved1, saved2, s2, s2b, s, mode, zero, count = \
            struct.unpack_from(">IIIIIIIBBBBHI", info, at)
        at += 38
        function = pooled(name)
        # the two bytes before the number of save points each hold twice it
        print("saves of %s used %x %x saved %x %x points %d mode 0x%02x count %d%s" % (function, used1, used2,
              saved1, saved2, s, mode, count, "" if s2 == s2b == 2 * s and zero == 0 else " bad counts"))
        def point(what, where):
            word = code_word(pooled(section_name), value + where) if where != 0xFFFFFFFF else None
            print("  %s +0x%x word %s" % (what, where, "%04x" % word if word is not None else "-"))
        if s:
            for i in range(s):
                point("save", struct.unpack_from(">I", info, at)[0])
                at += 4
            for i in range(count):
                point("restore", struct.unpack_from(">I", info, at)[0])
                at += 4
        else:
            first, = struct.unpack_from(">I", info, at)
            at += 4
            if first == 0xFFFFFFFF:
                at += 4
                print("  no points")
                continue
            # a 0, then every return point
            n = count if count else 1
            for i in range(n):
                point("return", struct.unpack_from(">I", info, at)[0])
                at += 4
# the register-save records of the older form: a save byte and a count byte
# (the restore points, plus 0x80 when their number differs from the saves')
for offset, length in records(0x71):
    at = offset
    while at < offset + length:
        name, section_name, value, used1, used2, saved1, saved2, s, count = \
            struct.unpack_from(">IIIIIIIBB", info, at)
        at += 30
        print("old saves of %s used %x %x saved %x %x points %d count 0x%02x" % (pooled(name), used1, used2,
              saved1, saved2, s, count))
        n = s + (count & 0x7F) if s else 0
        for i in range(n):
            where, = struct.unpack_from(">I", info, at)
            at += 4
            word = code_word(pooled(section_name), value + where)
            print("  %s +0x%x word %s" % ("save" if i < s else "restore", where,
                  "%04x" % word if word is not None else "-"))
        if not s:
            first, = struct.unpack_from(">I", info, at)
            at += 8 if first == 0xFFFFFFFF else 4 + 4 * max(count & 0x7F, 1)
# the alignment gaps: per section, each gap's offset and padding
for offset, length in records(0xe0):
    at = offset
    while at < offset + length:
        name, n = struct.unpack_from(">II", info, at)
        at += 8
        print("gaps %s:" % pooled(name), " ".join("0x%x+%d" % struct.unpack_from(">II", info, at + 8 * i)
                                                for i in range(n)))
        at += 8 * n
