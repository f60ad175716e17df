/* The register pass moves the saves of sum's callee into sum's callers and
   shrinks sum: the functions after it move, and main gets code in front of
   its first instruction.  Exits 0 when the sums are right. */
static int sq(int x) { return x * x; }
int unused_fn(int x) { return x + 42; }
int sum(int *a, int n) { int i, s = 0; for (i = 0; i < n; i++) s += sq(a[i]); return s; }
int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
int tab[8] = {1, 2, 3, 4, 5, 6, 7, 8};
int main(void)
{
    int r = sum(tab, 8);
    r += fib(10);
    return r == 259 ? 0 : 1;
}
