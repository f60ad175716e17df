/* Conditional expressions over pointers: a null pointer constant on either
 * side takes the other side's pointer type (on the left it once made the
 * result an int, and storing it into a pointer was refused), a void
 * pointer against an object pointer, function designators as arms.  And
 * functions declared with qualified parameters and defined without them
 * (or the other way round), as real headers do. */
#include "out.h"

static char text[] = "abc";

char *pick_left(int c, char *p) { return c ? 0 : p; }
char *pick_right(int c, char *p) { return c ? p : 0; }
void *pick_void(int c, void *v, char *p) { return c ? v : p; }

static int twice(int x) { return 2 * x; }
static int thrice(int x) { return 3 * x; }
int apply(int c, int x) { return (c ? twice : thrice)(x); }

int sum(const int n, const int *const v);
int sum(int n, const int *v)
{
    int s = 0;
    while (n-- > 0) s += *v++;
    return s;
}
unsigned scale(unsigned k, unsigned m);
unsigned scale(const unsigned k, const unsigned m) { return k * m; }

void check(const char *name, unsigned int got, unsigned int want)
{
    put_str(name);
    put_str(got == want ? " ok\n" : " wrong\n");
    put_hex(got);
}

int main(void)
{
    int v[4];
    char *q;
    v[0] = 1; v[1] = 20; v[2] = 300; v[3] = 4000;
    check("null left taken", pick_left(1, text) == 0, 1);
    q = pick_left(0, text);
    check("null left not taken", q[1], 'b');
    check("null right taken", pick_right(1, text)[2], 'c');
    check("null right not taken", pick_right(0, text) == 0, 1);
    check("void arm", (char *)pick_void(0, v, text) == text, 1);
    check("void arm taken", (int *)pick_void(1, v, text) == v, 1);
    check("function arms", apply(1, 7) + apply(0, 7), 35);
    check("qualified parameters", sum(4, v), 4321);
    check("qualified definition", scale(6, 7), 42);
    return 0;
}
