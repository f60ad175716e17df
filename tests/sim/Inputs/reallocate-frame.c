/* A function of more locals than the reallocation's table held as one small
 * allocation, one of them set by a call in its initializer: without
 * optimization every local is placed in the frame and on the table. */
long long wide(long long);
int phases(void)
{
    int keep, sum, i, inside;
    double d0, d1, d2, d3, d4, d5;
    char c0, c1, c2;
    long long l0 = wide(0), l1, l2;
    long x0, x1;
    float f;
    return (int)l0;
}
