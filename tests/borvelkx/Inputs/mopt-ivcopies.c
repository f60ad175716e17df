int a[64], b[64];

void before(int n)
{
    int i, x;
    for (i = 0; i < n; i++) {
        x = i;
        a[x] = b[x] + 1;
    }
}

int after(int n)
{
    int i = 0, x, s = 0;
    while (i < n) {
        x = i;
        i = i + 1;
        s += a[x + 2];
    }
    return s;
}

int previous(int n)
{
    int i, x = 0, s = 0;
    for (i = 1; i < n; i++) {
        s += a[x];
        x = i;
    }
    return s + x;
}

int twice(int n)
{
    int i = 0, x, s = 0;
    while (i < n) {
        i = i + 1;
        x = i;
        i = i + 2;
        s += b[x];
    }
    return s;
}

void counted(void)
{
    int i, x;
    for (i = 0; i < 10; i++) {
        x = i;
        a[x] = b[x] + 1;
    }
}

int post(int n)
{
    int i = 0, s = 0;
    while (i++ < n)
        s += a[i];
    return s;
}
