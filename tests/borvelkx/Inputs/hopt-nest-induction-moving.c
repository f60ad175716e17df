/* A subscript or value is carried across whole nests, so each start depends on all earlier inner
   passes. */
int a[4096];

int moving(int n)
{
    int i, j, k = 3;
    /* The bounds move with i but the trip count stays 10, so k ends at 3 + 10n. */
    for (i = 0; i < n; i++)
        for (j = i; j < i + 10; j++) {
            a[k] = i + j;
            k = k + 1;
        }
    return k;
}

int triangle(int n)
{
    int i, j, k = 3;
    for (i = 0; i < n; i++)
        for (j = 0; j < i; j++) {
            a[k] = i + j;
            k = k + 1;
        }
    /* Row i adds i steps: triangle(4) gives 3 + 6 = 9. */
    return k;
}

int main(void)
{
    return moving(5) + triangle(4);
}

int b[6][10][5];

int outer_step(int n)
{
    int i, j, k, v = 3;
    for (i = 0; i < n; i++)
        for (j = 0; j < 10; j++) {
            for (k = 0; k < 5; k++)
                b[i][j][k] = v + k;
            /* The step is fixed within a row but grows with i, so v ends at 3 + 10 * n * n. */
            v = v + (2 * i + 1);
        }
    return v;
}
