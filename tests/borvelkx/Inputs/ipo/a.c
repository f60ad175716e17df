/* With the f and g of b.c, s is 2 + 3 and main returns 0. */
int f(int x);
int g(int x);
int main(void)
{
    int s = f(1);
    s += f(2);
    return g(s) != 5;
}
