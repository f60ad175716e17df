/* Two equally large local arrays are handed to one call by address. */
int use(int *p, int *q);

int main(void)
{
    int a[2048];
    int b[2048];
    return use(a, b);
}
