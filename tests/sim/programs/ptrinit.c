/* Automatic structures and unions initialized with pointers: arrays of
   pointers as members (nested, of strings, of functions, of pointers to
   arrays), pointers to arrays, and pointers beside arrays of numbers. */
#include <stdio.h>

int g = 7, h = 9;
int g2[2][3] = {{1, 2, 3}, {4, 5, 6}};
struct gs { int x; } ga[2] = {{5}, {6}};
static int one(void) { return 1; }
static int two(void) { return 2; }

static int f1(int i)
{
    struct { int *a[2]; int n; } s = {{&g2[0][1], &ga[1].x}, 2};
    return *s.a[i] + s.n;
}
static int f2(int i)
{
    struct { char *a[3]; } s = {{"ab", "cd", "ef"}};
    return s.a[i][1];
}
static int f3(int i)
{
    struct { int (*p)[3]; int k; } s = {g2, 4};
    return s.p[i][2] + s.k;
}
static int f4(int i)
{
    struct { int (*a[2])[3]; } s = {{g2, g2 + 1}};
    return (*s.a[i])[1];
}
static int f5(int i)
{
    struct { int (*fn[2])(void); int *p; } s = {{one, two}, &h};
    return s.fn[i]() * 10 + *s.p;
}
static int f6(int i)
{
    struct { int n; int *a[2][2]; char c; } s = {3, {{&g, &h}, {&h, &g}}, 'q'};
    return *s.a[i][1 - i] + s.n + s.c;
}
static int f7(int i)
{
    struct in { int *a[2]; } s[2] = {{{&g, &h}}, {{&h, &g}}};
    return *s[i].a[0] * 100 + *s[1 - i].a[1];
}
static int f8(int i)
{
    union { int *a[2]; long l; } u = {{&g, &h}};
    return *u.a[i];
}
static int f9(int i)
{
    struct { int *a[3]; } s = {{&g}};
    return s.a[i] == 0 ? -1 : *s.a[i];
}

/* the same shapes in static storage, laid out by the data initializer */
static struct { int *a[2]; int n; } s1 = {{&g2[1][0], &ga[0].x}, 5};
static struct { int (*a[2])[3]; char *t[2]; } s4 = {{g2 + 1, g2}, {"uv", "wx"}};

int main(void)
{
    int i, t = 0;
    for (i = 0; i < 2; ++i) {
        printf("%d %d %d %d %d %d %d %d %d\n", f1(i), f2(i), f3(i), f4(i), f5(i), f6(i), f7(i), f8(i), f9(i));
        t += f1(i) + f6(i);
    }
    printf("%d\n", f9(2));
    printf("%d %d %d %c\n", *s1.a[0] + *s1.a[1] + s1.n, (*s4.a[0])[2], (*s4.a[1])[0], s4.t[1][1]);
    return t & 0x7f;
}
