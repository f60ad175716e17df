/* Updates x = x * K + y in loops: the product's temporary takes x's register
 * and x is changed in place, with no copy back at the end of the body. */
unsigned step(void);
void tick(void);
int y;

/* no call in the loop */
unsigned hash(const char *s)
{
    unsigned h = 0;
    while (*s)
        h = h * 31 + (unsigned char)*s++;
    return h;
}

/* the variable lives across a call, the product does not */
int after_call(int k)
{
    int n = 0;
    for (; k < 4; k++) {
        tick();
        n = n * 7 + y;
    }
    return n;
}

/* the product lives across the call */
unsigned across_call(int k)
{
    unsigned s = 0;
    int i;
    for (i = 0; i < k; i++)
        s = s * 31u + step();
    return s;
}
