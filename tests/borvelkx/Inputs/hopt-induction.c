/* A subscript stepped by 4 beside the control variable, and the same loop
 * with the variable read after it. */
int a[400];
int stepped(void)
{
    int i, k = 0;
    for (i = 0; i < 100; i++) {
        a[k] = i;
        k = k + 4;
    }
    return 0;
}
int kept(void)
{
    int i, k = 0;
    for (i = 0; i < 100; i++) {
        a[k] = i;
        k = k + 4;
    }
    return k;
}
