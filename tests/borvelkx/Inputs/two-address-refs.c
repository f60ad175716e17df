/* Two one-bit fields tested through T (SUBC, a two-address form) and a byte
 * loaded through R0: the allocator's fix-up copies must stay visible to the
 * data flow, or the sign extensions after the byte loads stay. */
struct w { unsigned int a : 1; unsigned int b : 1; unsigned int c : 2; unsigned int d : 4; unsigned int e : 8; unsigned int f : 1; unsigned int g : 7; unsigned int h : 8; };
unsigned int fields(const struct w *p)
{
    return p->a | p->b << 1 | p->e << 8;
}
