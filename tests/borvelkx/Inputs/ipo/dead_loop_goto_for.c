/* A jump back to a label before a call from inside two loops whose tests
 * are false on entry, all of it in the body of a loop that runs: the jump
 * leaves three loops. */
int g, k;

int f(int x)
{
    g++;
    return x + g;
}

void h(void)
{
    int a = 0;
    int i;
    for (i = 0; i < 2; i++) {
lab:
        a = f(a);
        if (a < 10) {
            for (; 0;) {
                for (; 0;) {
                    k = f(k);
                    if (k) goto lab;
                }
            }
            if (g < 3) goto lab;
        }
    }
}

int main(void)
{
    h();
    return g;
}
