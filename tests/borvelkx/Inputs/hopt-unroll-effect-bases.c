/* Loops add two elements at varying distances, through arrays and pointers. */
double a[100], b[100];
void one_apart(void)
{
    int i;
    for (i = 0; i < 90; i++)
        b[i] = a[i] + a[i + 1];
}
void two_apart(void)
{
    int i;
    for (i = 0; i < 90; i++)
        b[i] = a[i] + a[i + 2];
}
int t[50][2], u[50][2];
void rows(void)
{
    int i;
    for (i = 0; i < 40; i++)
        t[i][1] = u[i][1] + u[i + 1][0];
}
double m[64][64];
void column(void)
{
    int i;
    for (i = 0; i < 60; i++)
        b[i] = m[i][3] + m[i + 1][3];
}
void ptr(double *p, double *q, int n)
{
    int i;
    /* p and q may overlap, so a store may change a later read. */
    for (i = 0; i < n; i++)
        p[i] = q[i] + q[i + 1];
}
void moved(double *p, double *q, int n)
{
    int i;
    for (i = 0; i < n; i++) {
        p[i] = q[i];
        /* q advances beside i, so pass i reads elements 2i and 2i + 1 of the original q. */
        q = q + 1;
        /* The next pass overwrites this element; only the last one stays. */
        p[i + 1] = q[i];
    }
}
int w[50][4];
void quad(void)
{
    int i;
    for (i = 0; i < 40; i++)
        t[i][0] = w[i][0] + w[i + 1][0];
}
