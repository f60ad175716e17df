/* Section addresses in static initializers: the table holds the start, the
 * end and the size of B as the linker places it, the same values the
 * operators give at run time.  main returns 42 when every value is right. */
int area[6];
void *const bounds[2] = {__sectop("B"), __secend("B")};
const unsigned size = __secsize("B");
int main(void)
{
    int bad = 0;
    if (bounds[0] != __sectop("B") || bounds[0] != (void *)area) bad |= 1;
    if (bounds[1] != __secend("B")) bad |= 2;
    if (size != sizeof area || size != __secsize("B")) bad |= 4;
    return bad ? bad : 42;
}
