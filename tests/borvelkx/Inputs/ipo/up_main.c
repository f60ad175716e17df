#include <stdio.h>
int f(int x);
int h(int x) { return x * 2; }
int main(void)
{
    printf("%d\n", f(3));
    return 0;
}
