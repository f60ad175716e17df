/* The section address operators give the start, end and size of a section
 * as the linker places it: B, put at H'4000, holds only this unit's
 * uninitialized data and D its initialized data; the start-up has pointed
 * TBR at the start of $TBR, which main sets again.  main returns 42 when
 * every value is right. */
int area[10];
int table[3] = {1, 2, 3};
void *tbr_start(void) { return __sectop("$TBR"); }
int main(void)
{
    int bad = 0;
    char *top = (char *)__sectop("B");
    char *end = (char *)__secend("B");
    unsigned size = __secsize("B");
    if (end - top != size) bad |= 1;
    if (top != (char *)0x4000) bad |= 2;
    if ((char *)area != top) bad |= 4;
    if (size != sizeof area) bad |= 8;
    if ((char *)__sectop("D") != (char *)table || __secsize("D") != sizeof table) bad |= 16;
    if ((char *)__secend("D") != (char *)(table + 3)) bad |= 32;
    if (_builtin_get_tbr() != __sectop("$TBR")) bad |= 64;
    _builtin_set_tbr(__sectop("$TBR"));
    if (_builtin_get_tbr() != tbr_start()) bad |= 128;
    return bad ? bad : 42;
}
