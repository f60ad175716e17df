volatile int *p;

/* two wide constants 4 apart loaded into one register after allocation */
void near(void)
{
    p[3] = 0x12345;
    p[4] = 0x12349;
}

/* four related constants: one literal and three steps of 4 */
void chain(int a)
{
    p[0] = 1000;
    p[1] = 1004;
    p[2] = 1008;
    if (a)
        p[3] = 1012;
}

/* the same product twice */
int twice(int a, int b, int c)
{
    int x = a * b;
    int y = a * b + c;
    return x ^ y;
}
