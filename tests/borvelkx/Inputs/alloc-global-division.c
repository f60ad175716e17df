/* 1000 fits no immediate: the constant is a value of the allocator's own,
 * referred to in three blocks. */
int g(int n, int *p)
{
    if (n > 100)
        p[0] = 1000;
    else
        p[1] = 1000;
    return 1000 + n;
}
