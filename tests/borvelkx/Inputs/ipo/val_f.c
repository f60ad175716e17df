static int count;
int seven(int a)
{
    count += a;
    if (a > 100) return 7;
    return 7;
}
int twice(int x) { return x + x + count; }
int sign(int a)
{
    if (a < 0) return -1;
    return 1;
}
