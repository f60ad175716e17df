/* Locals of mixed types and sizes have their addresses passed to one call. */
int use(void *k, void *f, void *x, void *d, void *g, void *b, void *m);

int main(void)
{
    int k;
    float f[3];
    char c;
    int x;
    double d[1];
    int g[3];
    int b[4];
    float m[2][3];
    return use(&k, f, &x, d, g, b, m) + c;
}
