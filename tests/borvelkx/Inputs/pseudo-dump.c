/* A plain sum and a sparse switch, where unmatched values fall through to 0. */
int f(int a, int b) { return a + b; }
int g(int x)
{
    switch (x) {
    case 3: return 10;
    case 4: return 22;
    case 7: return 35;
    }
    return 0;
}
