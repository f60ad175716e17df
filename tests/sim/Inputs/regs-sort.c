/* A bubble sort of a static array and a checksum of the result. */
static int data[12] = {9, -4, 17, 3, 3, 0, 42, -11, 8, 25, 1, -2};
void sort(int *a, int n)
{
    int i, j, t, swapped;
    for (i = 0; i < n - 1; i++) {
        swapped = 0;
        for (j = 0; j < n - 1 - i; j++)
            if (a[j] > a[j + 1]) {
                t = a[j];
                a[j] = a[j + 1];
                a[j + 1] = t;
                swapped = 1;
            }
        if (!swapped)
            break;
    }
}
int main(void)
{
    int i, s = 0;
    sort(data, 12);
    for (i = 0; i < 12; i++)
        s = s * 3 + data[i] * (i + 1);
    return s & 0xff;
}
