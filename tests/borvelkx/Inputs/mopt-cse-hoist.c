/* a * b is needed on both arms in hoist, but only for nonzero c in one_arm. */
int hoist(int a, int b, int c)
{
    int x;
    if (c)
        x = a * b;
    else
        x = a * b + c;
    return x;
}

int one_arm(int a, int b, int c)
{
    int x = c;
    if (c)
        x = a * b;
    return x;
}
