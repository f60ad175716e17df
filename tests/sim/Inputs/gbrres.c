/* Variables of #pragma gbr_base and gbr_base1 without initial values: $G0
 * and $G1 are reserved areas alone (no contents in the object, as the
 * assembler makes them).  main returns 42 when the areas start zeroed and
 * keep what is stored. */
#pragma gbr_base(gu, gv)
#pragma gbr_base1(hu)
int gu;
char gv[3];
short hu;
int main(void)
{
    int bad = gu | gv[0] | gv[1] | gv[2] | hu;
    gu = 5;
    gv[1] = 2;
    hu = -3;
    if (gu + gv[1] + hu != 4 || gv[0] != 0)
        bad |= 2;
    return bad ? bad : 42;
}
