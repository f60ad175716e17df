/* lab calls label of xstr_main.c and is large enough that its own call is
 * inlined before main's calls of it are. */
const char *label(int i);
int lab(int i)
{
    const char *p = label(i);
    int s = 0, k;
    for (k = 0; p[k]; k++)
        s = s * 3 + p[k] + (k ^ i) * 7 - (s >> 3);
    for (k = 0; k < 3; k++)
        s += (s & 15) * k + i;
    return s;
}
