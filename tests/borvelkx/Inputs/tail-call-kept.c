/* Calls at the return that must stay calls: a callee whose address waits in
 * a preserved register (the epilogue restores the register before a jump
 * could use it), a fifth argument on the stack the return releases, and a
 * callee that reads a local of the caller.  The last function's call does
 * become a jump.  The callees are in tail-call-callees.c. */
int ext(int x);
int sum5(int a, int b, int c, int d, int e);
int read_it(const int *p);

int thrice(int x)
{
    int a = ext(x);
    int b = ext(a + 1);
    return ext(a + b);
}

int stack_arg(int x)
{
    return sum5(x, 1, 2, 3, 4);
}

int local_address(int x)
{
    int v = x * 2;
    return read_it(&v);
}

int plain(int x)
{
    return ext(x + 1);
}

int main(void)
{
    /* 7 + 15 + 11 + 6 = 39 */
    return thrice(1) + stack_arg(5) + local_address(5) + plain(4);
}
