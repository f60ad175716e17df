/* Jumps back to a label before a call from the test of a loop nested in
 * another loop: the jump leaves both loops at once.  In h the loops are
 * never entered, in h2 they are and the jump is taken once. */
int g, k, k1 = 1, k2 = 2, k3;

int f(int x)
{
    g++;
    return x + g;
}

int h(int n)
{
    int a = 0;
lab:
    a = f(a);
    while (0) {
        do {
            if (k) goto lab;
        } while (0);
        a = f(a);
    }
    if (a < n) goto lab;
    return a;
}

int h2(int n)
{
    int a = 0;
lab:
    a = f(a);
    while (k2) {
        k2--;
        do {
            if (k1) {
                k1 = 0;
                goto lab;
            }
        } while (k3);
        a = f(a);
    }
    if (a < n) goto lab;
    return a;
}

int main(void)
{
    int r = h(5) + g;
    return r + h2(40) + g;
}
