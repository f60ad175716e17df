int a[64][64], b[64], c[64];
void eight(void)
{
    int i, j;
    for (i = 0; i < 64; i++)
        for (j = 0; j < 8; j++)
            a[i][j * j] = i;
}
void carried(void)
{
    int i, j;
    for (i = 1; i < 16; i++)
        for (j = 0; j < 8; j++)
            a[i][j * j] = a[i - 1][j * j] + 1;
}
void three_between(int n)
{
    int i, j;
    for (i = 0; i < n; i++) {
        b[i] = 1;
        c[i] = 2;
        b[i] = b[i] + c[i];
        for (j = 0; j < 8; j++)
            a[i][j * j] = i;
    }
}
void two_between(int n)
{
    int i, j;
    for (i = 0; i < n; i++) {
        b[i] = 1;
        c[i] = 2;
        for (j = 0; j < 8; j++)
            a[i][j * j] = i;
    }
}
void four(void)
{
    int i, j;
    for (i = 0; i < 4; i++)
        for (j = 0; j < 8; j++)
            a[i][j * j] = i;
}

/* a volatile object read in the inner loop: jammed copies would read it
 * for another element of a than the source order gives */
volatile int vr;
void reads_volatile(void)
{
    int i, j;
    for (i = 0; i < 16; i++)
        for (j = 0; j < 8; j++)
            a[i][j * j] = vr;
}
