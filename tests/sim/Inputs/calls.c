/* A loop, calls with arguments in registers and a static variable: its value
 * is the exit status. */
int g = 5;
int sq(int x) { return x * x; }
int add3(int a, int b, int c) { return a + b - c; }
int main(void)
{
    int i, s = 0;
    for (i = 0; i < 10; i++)
        s += sq(i);
    return add3(s, g, 100);
}
