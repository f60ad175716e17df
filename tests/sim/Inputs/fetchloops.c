/* Innermost loops, one inside an outer loop, one alone and one that
 * fills two arrays, whose entries start a fetch line when the loops are
 * laid for instruction fetch; the outer loop's entry keeps its place. */
int a[64], b[64];

int dot(int n, int k)
{
    int i, j, s = k;
    for (j = 0; j < n; j++) {
        s += j;
        for (i = 0; i < n; i++)
            s += a[i] * b[i] + j;
    }
    return s;
}

int mix(int n, int k)
{
    int i, s = k + 1;
    for (i = 0; i < n; i++)
        s += a[i] ^ k;
    return s;
}

int main(void)
{
    int i;
    for (i = 0; i < 64; i++) {
        a[i] = i;
        b[i] = 64 - i;
    }
    return (dot(20, 3) + mix(30, 5)) & 0x7f;
}
