# What the routine-case generators (dblcases.py, regcases.py, int64cases.py)
# share: the host's answer for a floating value converted to a 32-bit integer,
# and the writer of the assembly table of cases the test programs walk.

def to_int32(x, nan, unsigned):
    """The target's result of converting host float x to a 32-bit integer:
    NaN gives 0 (unsigned) or INT_MIN, out-of-range values saturate."""
    if nan:
        return 0 if unsigned else 0x80000000
    if unsigned and x >= 0:
        return 0xFFFFFFFF if x >= 2.0 ** 32 else int(x)
    if x >= 2.0 ** 31:
        return 0x7FFFFFFF
    if x <= -2.0 ** 31:
        return 0x80000000
    return int(x)


def write_table(path, routines, rows, heading=''):
    """Writes the case table: the routines imported, then label `cases` with
    one .DATA.L line a case (each row its operand text), closed by a zero."""
    with open(path, 'w') as out:
        out.write(heading)
        out.write('        .IMPORT ' + ','.join(sorted(set(routines))) + '\n')
        out.write('        .SECTION C,DATA,ALIGN=4\ncases:\n')
        for row in rows:
            out.write('        .DATA.L %s\n' % row)
        out.write('        .DATA.L 0\n')
