extern int a[8];
/* two elements under one test, one more under another */
void mark(int k)
{
    if (k % 5 == 0) {
        a[k % 8] = k;
        a[(k + 3) % 8] = 100 + k;
    }
    if (k % 7 == 0)
        a[(k * 3) % 8] = 200 + k;
}
