/* Neighbouring passes share a read: a[i + 1] is the next pass's a[i]. */
int a[101], b[100];
void pairs(void)
{
    int i;
    for (i = 0; i < 100; i++)
        b[i] = a[i] + a[i + 1];
}
