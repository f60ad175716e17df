/* A pre-decrement load and a post-increment store whose value the
 * allocator gave a register other than R0. */
int back(int *p, int n)
{
    int s = 0;
    while (n-- > 0)
        s = s * 3 + *--p;
    return s;
}

void scale(int *p, const int *q, int n)
{
    while (n-- > 0) {
        int v = *q++ * 5 + n;
        *p = v;
        p++;
    }
}
