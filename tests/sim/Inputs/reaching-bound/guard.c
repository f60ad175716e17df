/* Fills a with its own indices; the constant bound means the body always runs. */
int a[100];
void f(void)
{
    int i;
    for (i = 0; i < 100; i++)
        a[i] = i;
}
