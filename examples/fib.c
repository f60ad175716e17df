/* The tenth Fibonacci number, as the program's exit status. */
static int fib(int n)
{
    int a = 0, b = 1;
    while (n-- > 0) {
        int t = a + b;
        a = b;
        b = t;
    }
    return a;
}

int main(void)
{
    return fib(10);
}
