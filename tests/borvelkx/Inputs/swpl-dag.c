int g;
void plain(int *a, int *b, int n)
{
    int i;
    for (i = 0; i < n; i++) {
        g = a[i];
        b[i] = g;
        g = a[i + 1];
    }
}
