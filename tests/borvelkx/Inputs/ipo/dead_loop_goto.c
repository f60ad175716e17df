/* A jump back to a label before a call from inside two loops whose tests
 * are false on entry: the loops' blocks are reached by no path, yet keep
 * edges to the label's block. */
int g, k;

int f(int x)
{
    g++;
    return x + g;
}

void h(void)
{
    int a = 0;
lab:
    a = f(a);
    if (a < 10) {
        for (; 0;) {
            for (; 0;) {
                if (k) goto lab;
            }
        }
        if (g < 3) goto lab;
    }
}

int main(void)
{
    h();
    return g;
}
