/* Worked result: sum(5) makes 2 * (0 + 1 + 2 + 3 + 4) = 20, adds p.a = 5, and main returns 0 for
   25. */
struct pair { int a; int b; };
static int counter;
int total;

int sum(int n)
{
    int s = 0;
    int i;
    struct pair p;
    p.a = n;
    p.b = 2;
    for (i = 0; i < n; ++i)
        s += i * p.b;
    counter += s;
    return s + p.a;
}

int main(void)
{
    total = sum(5);
    return total == 25 ? 0 : 1;
}
