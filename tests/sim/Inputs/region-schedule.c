/* Branches whose arms compute, load or store before the paths meet at one return. */
int g, h;
volatile int v;
int *ptr;

int lift(int a, int b, int c)
{
    int r = a + 1;
    if (a > b) {
        r = b * 3 + g;
    } else {
        r = r - c;
    }
    return r + h;
}

int keep_volatile(int a, int b)
{
    int r = a;
    /* v is volatile, so it may be read only when a > b. */
    if (a > b)
        r = v + b;
    return r;
}

int keep_pointer(int a, int b)
{
    int r = a;
    /* The load must stay behind this test, as ptr may be null. */
    if (ptr)
        r = *ptr + b;
    return r;
}

int lift_dead(int a, int b)
{
    int r = a;
    if (a > b) {
        r = b * 3 + g;
    } else {
        h = a;
    }
    return r;
}
