int q = 5;

/* pp holds null on one path and &p on the other: reading **pp looks for
 * what the null location points to */
int twice(int c)
{
    int *p = &q;
    int **pp = 0;
    if (c)
        pp = &p;
    return pp ? **pp : 0;
}
