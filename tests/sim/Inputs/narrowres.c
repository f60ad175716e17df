/* The callees of narrowres.src return char and short values in the low bits
 * of R0 with other bits above them, as the convention lets a callee do: every
 * use of a result here must see only the value of its type.  main returns 42
 * when all do, else the number of the first wrong check. */
signed char sc(void);
unsigned char uc(void);
short ss(void);
unsigned short us(void);
signed char sc_or(int);
int first, count;
int total;
signed char keep_c;
static void check(int got, int want)
{
    count++;
    if (got != want && first == 0)
        first = count;
}
static signed char pass_on(void) { return sc(); }
int main(void)
{
    unsigned char (*fp)(void) = uc;
    int i = sc();
    check(i, -128);
    check(uc(), 200);
    check(ss() + 1, -32766);
    check(us(), 65000);
    if (uc() != 200)
        check(0, 1);
    total = sc_or(3) + us();
    check(total, 65003);
    {
        unsigned short u = sc();
        check(u, 65408);
    }
    check(fp() >> 4, 12);
    check(pass_on() == -128, 1);
    check((int)ss() < 0, 1);
    check(us() / 1000, 65);
    keep_c = sc_or(5);
    check(keep_c + 0, 5);
    return first == 0 ? 42 : first;
}
