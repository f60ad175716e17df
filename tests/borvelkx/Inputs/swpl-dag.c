/* g may point into a or b, so stores and reloads keep their order; a needs 101 elements. */
void plain(int *a, int *b, int *g)
{
    int i;
    for (i = 0; i < 100; i++) {
        *g = a[i];
        b[i] = *g;
        *g = a[i + 1];
    }
}
