/* Stores through p change s.b.y and s.b.x, while s.a and s.c keep 1 and 4. */
struct in { int x; int y; };
struct S { int a; struct in b; int c; };
int f(int k)
{
    struct S s;
    struct in *p;
    s.a = 1; s.b.x = 2; s.b.y = 3; s.c = 4;
    p = k ? &s.b : 0;
    p->y = 7;
    p->x = 8;
    return s.a + s.b.x + s.b.y + s.c;
}
