/* h[0] is 0 at the start, so k goes from 7 to 8 and f writes h[1] to h[7]; main returns 2. */
int h[10];
int n = 7;
void f(int m)
{
    int j;
    for (j = 1; j < m; j++)
        h[j] = j;
}
int main(void)
{
    int k = n;
    if (h[0] == 0) k = k + 1;
    f(k);
    return h[2];
}
