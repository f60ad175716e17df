/* Values read from memory are used again, with a store, a call or nothing in between. */
int g;
void touch(void);

int twice(int *p) { return *p * (*p + 1); }

int stored(int *p, int *q)
{
    int a = *p;
    *q = 5;
    /* p may equal q, and then this read gives 5. */
    return a + *p;
}

int called(int *p)
{
    int a = *p;
    touch();
    /* touch may have written *p, so the first value cannot stand in for it. */
    return a + *p;
}

int global(int k)
{
    int a = g >> k;
    return a + (g >> k);
}

int elements(int *a, int i) { return a[i] + a[i + 1] * a[i]; }

float product(float x, float y) { return x * y - x * y * y; }

int pointed(int k)
{
    int x = k, *q = &x;
    int a = x + 3;
    *q = 7;
    /* x became 7 through q, so this sum is 10. */
    return a + (x + 3);
}
