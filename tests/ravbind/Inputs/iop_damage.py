#!/usr/bin/env python3
"""Damages the optimization information of a kxc object, one case at a time,
and links each damaged copy.

    iop_damage.py <ravbind> <object> <work folder> [ravbind options...]

The object's $iop section holds unit records {u32 size, u32 name, u16 level,
u16 n, n section entries of 12 bytes} (in the object's byte order) each
followed by its information image, whose numbers are big-endian: a 16-byte
header {magic 0x7F 'O' 'P' 'T', u8 version, u8 language, u16 entry size, u32
table offset, u32 count} and a table of block headers {0xFF, kind, u32 offset,
u32 size}.  For each case below the first unit's image is changed, the copy is
linked, and one line is printed:

    <case>: status <n>, output <written|absent>

followed by the linker's numbered messages (lines that begin with "**").
With --cases=<a,b,...> first among the options only the named cases run
(the symbol cases need an object with a symbol-reference block, 0x40, and a
variable-definition block, 0x45; the function-symbol cases an object that
defines _h and _main and has a section D)."""
import os
import struct
import subprocess
import sys


def sections(data):
    order = '<' if data[5] == 1 else '>'
    shoff, = struct.unpack_from(order + 'I', data, 32)
    shentsize, shnum, shstrndx = struct.unpack_from(order + 'HHH', data, 46)
    headers = [struct.unpack_from(order + 'IIIIIIIIII', data, shoff + i * shentsize) for i in range(shnum)]
    names = headers[shstrndx][4]
    for h in headers:
        name = data[names + h[0]:data.index(b'\0', names + h[0])].decode('latin-1')
        yield name, h[4], h[5], order


def first_image(data):
    """The offset and size of the first unit's image in the object."""
    for name, offset, size, order in sections(data):
        if name == '$iop':
            unit_size, _, _, count = struct.unpack_from(order + 'IIHH', data, offset)
            start = offset + 12 + 12 * count
            return start, offset + unit_size - start
    sys.exit('no $iop section')


def blocks(data, image):
    entry_size, table, count = struct.unpack_from('>HII', data, image + 6)
    for i in range(count):
        at = image + table + i * entry_size
        kind, offset, size = struct.unpack_from('>BII', data, at + 1)
        yield at, kind, offset, size


def block(data, image, wanted):
    for at, kind, offset, size in blocks(data, image):
        if kind == wanted:
            return at, offset, size
    sys.exit('no block of kind %#x' % wanted)


def put(data, at, fmt, value):
    struct.pack_into(fmt, data, at, value)


def magic(data, image, size):
    data[image] = 0


def version(data, image, size):
    data[image + 4] = 2


def language(data, image, size):
    data[image + 5] = 9


def block_past_image(data, image, size):
    # the string block's header: its offset moved to the image's end
    at, _, _ = block(data, image, 0x01)
    put(data, at + 2, '>I', size)


def block_kind(data, image, size):
    at, _, _ = block(data, image, 0x30)
    data[at + 1] = 0x13


def map_block_kind(data, image, size):
    # the section block read as the map-information block, whose one record
    # would name one of the unit's strings as a map file to open
    at, _, _ = block(data, image, 0x30)
    data[at + 1] = 0xD0


def table_past_image(data, image, size):
    put(data, image + 8, '>I', size - 4)


def module_name_past_strings(data, image, size):
    # the module block's name offset (byte 20) past the string block
    _, offset, _ = block(data, image, 0x00)
    _, _, strings = block(data, image, 0x01)
    put(data, image + offset + 20, '>I', strings + 8)


def section_name_past_strings(data, image, size):
    _, offset, _ = block(data, image, 0x30)
    _, _, strings = block(data, image, 0x01)
    put(data, image + offset, '>I', strings)


def no_blocks(data, image, size):
    # the table's count of block headers zeroed: an image of no blocks
    put(data, image + 12, '>I', 0)


def string_offset(data, image, text):
    _, offset, size = block(data, image, 0x01)
    strings = bytes(data[image + offset:image + offset + size])
    return strings.index(text.encode('latin-1') + b'\0')


def symbol_reference_short(data, image, size):
    at, _, length = block(data, image, 0x40)
    put(data, at + 6, '>I', length - 1)


def variable_definition_short(data, image, size):
    at, _, length = block(data, image, 0x45)
    put(data, at + 6, '>I', length - 1)


def variable_name_past_strings(data, image, size):
    _, offset, _ = block(data, image, 0x45)
    _, _, strings = block(data, image, 0x01)
    put(data, image + offset, '>I', strings)


def variable_used_as_function(data, image, size):
    # the first reference names the unit's own variable _x, as a function
    _, offset, _ = block(data, image, 0x40)
    put(data, image + offset, '>I', string_offset(data, image, '_x'))
    put(data, image + offset + 4, '>H', 1)


def block_record_short(data, image, size):
    at, _, length = block(data, image, 0xC1)
    put(data, at + 6, '>I', length - 1)


def block_type_illegal(data, image, size):
    _, offset, _ = block(data, image, 0xC1)
    data[image + offset + 12] = 14


def block_section_unknown(data, image, size):
    # the first record names the unit's file, which is no section of it
    _, offset, _ = block(data, image, 0xC1)
    put(data, image + offset, '>I', string_offset(data, image, 'ref.obj'))


def block_branch_mismatch(data, image, size):
    # the first record reports a BRA where the code holds no branch
    _, offset, _ = block(data, image, 0xC1)
    data[image + offset + 12] = 6


def symbol_entry(data, wanted):
    """The offset of symbol `wanted`'s entry in .symtab, and the byte order."""
    heads = {name: (offset, size, order) for name, offset, size, order in sections(data)}
    symtab, count, order = heads['.symtab']
    strtab = heads['.strtab'][0]
    for at in range(symtab, symtab + count, 16):
        name, = struct.unpack_from(order + 'I', data, at)
        if data[strtab + name:data.index(b'\0', strtab + name)] == wanted.encode('latin-1'):
            return at, order
    sys.exit('no symbol %s' % wanted)


def section_index(data, wanted):
    for index, (name, _, _, _) in enumerate(sections(data)):
        if name == wanted:
            return index
    sys.exit('no section %s' % wanted)


def function_symbol_moved(data, image, size):
    # the symbol table puts _main two bytes earlier than the information does
    at, order = symbol_entry(data, '_main')
    value, = struct.unpack_from(order + 'I', data, at + 4)
    put(data, at + 4, order + 'I', value - 2)


def function_symbol_section(data, image, size):
    # the symbol table puts _h in the data section
    at, order = symbol_entry(data, '_h')
    put(data, at + 14, order + 'H', section_index(data, 'D'))


def branch_relocation_on_data(data, image, size):
    # the first relocation of P, on a literal-pool word, given the type of
    # a 12-bit branch (R_KX_IND12W, 4)
    for name, offset, _, order in sections(data):
        if name == '.relaP':
            data[offset + (4 if order == '<' else 7)] = 4
            return
    sys.exit('no .relaP')


def literal_block_kind(data, image, size):
    # the literal block (0xA1) read as a block of another kind: the reference
    # counts miss the literals' symbols, the relocations still name them
    at, _, _ = block(data, image, 0xA1)
    data[at + 1] = 0xA5


def load_past_code_end(data, image, size):
    # the first load record (block 0xA3) put on the last byte of P, where no
    # whole instruction word lies; that byte made the high byte of a load
    # from the pool in big-endian code (MOV.L @(disp,PC)), so that a word read
    # across the code's end would pass for one
    code = [h for h in sections(data) if h[0] == 'P']
    if not code:
        sys.exit('no P')
    _, start, length, _ = code[0]
    data[start + length - 1] = 0xD1
    _, offset, _ = block(data, image, 0xA3)
    put(data, image + offset + 4, '>I', length - 1)


SYMBOL_CASES = [literal_block_kind, block_record_short, block_type_illegal, block_section_unknown, block_branch_mismatch,
                symbol_reference_short, variable_definition_short, variable_name_past_strings,
                variable_used_as_function, function_symbol_moved, function_symbol_section,
                branch_relocation_on_data, load_past_code_end]

CASES = [magic, version, language, block_past_image, block_kind, map_block_kind, table_past_image, module_name_past_strings,
         section_name_past_strings, no_blocks]


def main():
    ravbind, obj, work = sys.argv[1:4]
    options = sys.argv[4:]
    cases = CASES
    if options and options[0].startswith('--cases='):
        wanted = options.pop(0)[len('--cases='):].split(',')
        known = {c.__name__.replace('_', '-'): c for c in CASES + SYMBOL_CASES}
        cases = [known[w] for w in wanted]
    original = open(obj, 'rb').read()
    image, size = first_image(original)
    for case in cases:
        data = bytearray(original)
        case(data, image, size)
        name = case.__name__.replace('_', '-')
        damaged = os.path.join(work, name + '.obj')
        output = os.path.join(work, name + '.abs')
        open(damaged, 'wb').write(data)
        if os.path.exists(output):
            os.remove(output)
        run = subprocess.run([ravbind, '-nologo', damaged, '-output=' + output] + options, capture_output=True,
                             text=True, errors='replace')
        print('%s: status %d, output %s' % (name, run.returncode, 'written' if os.path.exists(output) else 'absent'))
        for line in run.stdout.splitlines():
            if line.startswith('**'):
                print(line)


if __name__ == '__main__':
    main()
