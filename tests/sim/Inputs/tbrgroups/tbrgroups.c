/* Calls through the TBR function tables that #pragma tbr chooses per
 * function, without the tbr option: a group of its own (sn=grp) shared with
 * the second unit (tbrgroupspeer.c), the default table, a fixed offset
 * (ov=8) that takes no generated entry, and a function the pragma does not
 * name, called by BSR.  Each table is reached with TBR at its start, so main
 * points TBR at the table of the calls that follow; the fixed offset is the
 * third word of a table of its own.  main returns 42 when every value is
 * right. */
#pragma tbr twice(sn=grp), add_ten(sn=grp), negate, triple(ov=8)
extern int twice(int);
extern int triple(int);
extern void *tbr_grp, *tbr_default; /* the tables' starts (tbrgroupsstart.src) */
int add_ten(int x) { return x + 10; }
int negate(int x) { return -x; }
static int plain(int x) { return x - 1; }
int (*const fixed_table[3])(int) = {negate, negate, triple};
int main(void)
{
    int bad = 0;
    _builtin_set_tbr(tbr_grp);
    if (twice(add_ten(1)) != 22) bad |= 1;
    _builtin_set_tbr(tbr_default);
    if (negate(5) != -5) bad |= 2;
    _builtin_set_tbr((void *)fixed_table);
    if (triple(3) != 9) bad |= 4;
    if (plain(43) != 42) bad |= 8;
    return bad ? bad : 42;
}
