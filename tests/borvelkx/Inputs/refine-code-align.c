/* Functions that end in returns and literal pools, a case table and a loop,
 * so that code alignment pads after each of them (big's code is kept off a
 * multiple of 16 bytes: code that already stands on the alignment needs no
 * padding). */
int g = 7;

int big(int a)
{
    if (a > 3)
        return (a - 1) * 1000003;
    return g + 100000 + a;
}

int pick(int k)
{
    switch (k) {
    case 0: return 11;
    case 1: return 23;
    case 2: return 37;
    case 3: return 41;
    case 4: return 53;
    default: return 2;
    }
}

int sum(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += pick(i) + big(i);
    return s;
}

int main(void)
{
    return sum(6) & 0x7f;
}
