extern int g[];
int w[64];
/* writes its own slice of g: element i only */
void fill(int i)
{
    int k;
    for (k = 0; k < 64; k++)
        w[k] = k * (i % 13);
    g[i] = w[i % 64] + w[63 - i % 64];
}
