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

/* several loops in one function: the first update's product keeps no
 * register of its own beside the values the later loops need */
int dense(int);
int kind(int);
int pooled(int);
int sparse(int);
void put_hex(unsigned);
int loops(void)
{
    int i;
    unsigned s = 0;
    const char *t = "a quick 42 test of vowels";
    for (i = -2; i < 12; i++)
        s = s * 3 + (unsigned)dense(i);
    put_hex(s);
    put_hex(sparse(-1000) + sparse(3) * 10 + sparse(4) * 100);
    for (s = 0; *t; t++)
        s = s * 4 + (unsigned)kind(*t);
    put_hex(s);
    for (i = -1, s = 0; i < 12; i++)
        s = s * 7 + (unsigned)pooled(i);
    put_hex(s);
    return dense(3);
}
