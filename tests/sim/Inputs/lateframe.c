/* Arrays of a function, one of them passed by address, that storage
 * allocation leaves without frame slots (storage,kx_autolocation). */
extern void use(int *);
int f(int n)
{
    int a[4];
    int b[3];
    int i;
    for (i = 0; i < 4; i++)
        a[i] = n + i;
    b[0] = a[1];
    b[n & 1] = 7;
    use(b);
    return a[n & 3] + b[1];
}
