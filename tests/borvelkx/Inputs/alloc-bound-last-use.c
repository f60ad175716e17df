/* mixed needs four parameters and s in one expression, while sums carries t through a loop between
   two calls. */
void show(int);
int b[120];

int mixed(int a, int b, int c, int d)
{
    int s = a * b;
    return ((a + c) << 2) - ((b ^ d) >> 1) + s;
}

void sums(void)
{
    int i, t = 0;
    show(1);
    for (i = 0; i < 120; i++)
        t = t * 7 + b[i];
    show(t);
}
