double a[50][60], b[50], c[50], d[50];
int n = 50, m = 60;

void three(void)
{
    int i, j;
    for (i = 0; i < 50; i++) {
        b[i] = c[i] * 2.0;
        for (j = 0; j < 60; j++)
            a[i][j] = a[i][j] + 1.0;
        d[i] = c[i] + 1.0;
    }
}

void after_only(void)
{
    int i, j;
    for (i = 0; i < 50; i++) {
        for (j = 0; j < 60; j++)
            a[i][j] = a[i][j] * 0.5;
        d[i] = a[i][0];
    }
}

void linked(void)
{
    int i, j;
    double t;
    for (i = 0; i < 50; i++) {
        t = c[i];
        for (j = 0; j < 60; j++)
            a[i][j] = a[i][j] + t;
    }
}

int counted(void)
{
    int i, j, s = 0;
    double x[50][60];
    for (i = 0; i < 50; i++) {
        s = s + i;
        for (j = 0; j < 60; j++)
            x[i][j] = j;
    }
    return s + (int)x[3][4];
}

/* a volatile object read in front of the inner loop and in it: the
 * reads keep their order, so the nest stays whole */
volatile double vin;

void reads_volatile(void)
{
    int i, j;
    for (i = 0; i < 50; i++) {
        b[i] = vin;
        for (j = 0; j < 60; j++)
            a[i][j] = a[i][j] + vin;
    }
}
