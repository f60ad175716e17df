double a[100], b[100], c[100];
int k[100], m[100];
double w[2][4096];

void conv(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        a[i] = (double)k[i] * 2.0;
        b[i] = a[i] + 1.0;
    }
}

void three(void)
{
    int i;
    for (i = 0; i < 3; i++) {
        a[i] = (double)k[i] * 2.0;
        b[i] = a[i] + 1.0;
    }
}

void backward(void)
{
    int i;
    for (i = 1; i < 100; i++) {
        a[i] = (double)k[i] + c[i - 1];
        c[i] = a[i] * 0.5 + (double)m[i];
    }
}

void rows(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        w[0][i] = w[0][i] + 1.0;
        w[1][i] = w[1][i] * 2.0;
    }
}

/* reads of two volatile objects, one after the other in every iteration:
 * a cut would read the first a hundred times before the second */
volatile int vr, vs;

void vol(void)
{
    int i;
    for (i = 0; i < 100; i++) {
        b[i] = a[i] * 0.5 + vr;
        a[i] = (double)k[i] + vs;
    }
}
