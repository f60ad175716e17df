/* Values live across calls keep their values: they sit in registers the
 * callee preserves. */
static int calls;
int twice(int x) { calls++; return x + x; }
int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
int main(void)
{
    int a = 3, b = 5, c = 7, d = 11, i, s = 0;
    for (i = 0; i < 6; i++) {
        s += twice(a) + b;
        a += c;
        b ^= d + i;
        c = twice(c) - d;
        d += 1;
    }
    s += fib(12);
    return (s + a + b + c + d + calls) & 0xff;
}
