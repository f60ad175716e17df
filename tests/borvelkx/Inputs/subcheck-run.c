/* The volatile index must be read at run time; without OUT_OF_RANGE main returns 5. */
int a[4];
int main(void)
{
    volatile int i = 2;
    a[i] = 5;
#ifdef OUT_OF_RANGE
    i = 7;
    a[i] = 9;
#endif
    return a[2];
}
