/* The outer loops run over the last subscript and the inner ones over an earlier one, so
   successive accesses lie at least a row apart. The functions vary the bounds, the statements
   around the inner loop and the dependences that decide whether the loops may be swapped. */
int a[20][30], b[20][30], c[8][9][10];
int s;

void guarded(int n, int m)
{
    int i, j;
    for (j = 0; j < m; j++)
        for (i = 0; i < n; i++)
            a[i][j] = a[i][j] + 1;
}

void constant(void)
{
    int i, j;
    for (j = 0; j < 30; j++)
        for (i = 0; i < 20; i++)
            a[i][j] = i + j;
}

void deep(int n, int m, int p)
{
    int i, j, k;
    for (k = 0; k < p; k++)
        for (j = 0; j < m; j++)
            for (i = 0; i < n; i++)
                c[i][j][k] = i;
}

void mixed(int n)
{
    int i, j;
    for (j = 0; j < 30; j++)
        for (i = 0; i < n; i++)
            a[i][j] = i;
}

void before_inner(int n, int m)
{
    int i, j;
    for (j = 0; j < m; j++) {
        /* Runs once per j, even when n is 0, so s grows by m and not by m * n. */
        s = s + 1;
        for (i = 0; i < n; i++)
            a[i][j] = a[i][j] + 1;
    }
}

void after_inner(int n, int m)
{
    int i, j;
    for (j = 0; j < m; j++) {
        for (i = 0; i < n; i++)
            a[i][j] = a[i][j] + 1;
        s = s + 1;
    }
}

int read_after(int n, int m)
{
    int i, j;
    for (j = 0; j < m; j++)
        for (i = 0; i < n; i++)
            a[i][j] = a[i][j] + 1;
    /* With m and n positive, i is n here, so its final value matters after the loops. */
    return i;
}

void forbidden(int n, int m)
{
    int i, j;
    /* For j above 1, a[i + 1][j - 1] was stored in the previous outer pass; with i outermost it
       would still hold its old value. */
    for (j = 1; j < m; j++)
        for (i = 0; i < n; i++)
            a[i][j] = a[i + 1][j - 1];
}

void triangle(int n)
{
    int i, j;
    /* i starts at j, so the inner range depends on the outer counter and each column is copied
       from the diagonal down. */
    for (j = 0; j < n; j++)
        for (i = j; i < n; i++)
            a[i][j] = b[i][j];
}
