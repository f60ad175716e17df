/* A unit for the debugging information: two functions with parameters,
 * automatic variables, a structure through a typedef, an unused typedef and
 * a global variable that no code touches. */
struct point { int x; int y; };
typedef struct point point_t;
typedef int unused_t;
int visible;
int add(int a, int b)
{
    int s;
    s = a + b;
    return s;
}
int main(void)
{
    point_t p;
    int i;
    p.x = 1;
    p.y = 2;
    for (i = 0; i < 3; i++)
        p.x = p.x + add(p.y, i);
    return p.x;
}
