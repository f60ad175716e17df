/* Double expressions that hold their value between blocks or between calls:
 * conditionals, increments and decrements, compound assignments through
 * names, pointers, elements and members, call results used as arguments of
 * other calls, comma expressions and truth values.  The models without a
 * double-precision unit compute them through the runtime routines. */
#include "out.h"

struct pt {
    double x, y;
};

double id(double x) { return x; }
double sub(double a, double b) { return a - b; }
double pick(double x, int c) { return c ? x : 0.0; }
double pick2(double a, double b, int c) { return c > 0 ? a : c < 0 ? b : a + b; }
double dec(double x) { x--; return x; }
double inc(double x) { return ++x; }
double postinc(double *p) { return (*p)++; }
float narrow(double x, int c) { return c ? (float)x : -1.0f; }
int truth(double x, double y) { return (x && y) + (x || y) * 2 + !x * 4 + (x ? 8 : 0); }

unsigned bits(double d) { return (unsigned)(long)(d * 256.0); }

int main(void)
{
    double a[3] = {1.5, 2.5, 3.5};
    struct pt p = {4.0, 8.0}, *q = &p;
    double v = 10.0, w;
    int i = 3;

    put_hex(bits(pick(2.0, 1)) + bits(pick(2.0, 0)));
    put_hex(bits(pick2(1.0, 2.0, 1)) + (bits(pick2(1.0, 2.0, -1)) << 12) + (bits(pick2(1.0, 2.0, 0)) << 20));
    put_hex(bits(dec(3.0)) + (bits(inc(3.0)) << 16));
    put_hex(bits(sub(id(3.0), id(1.0))));
    put_hex(bits(sub(sub(id(8.0), 1.0), id(pick(2.0, i)))));
    put_hex(bits(id(id(id(0.25)))));
    w = postinc(&v);
    put_hex(bits(w) + (bits(v) << 16));
    v--;
    --v;
    v++;
    put_hex(bits(v));
    v += 2.5;
    v -= 0.25;
    v *= 4.0;
    v /= 8.0;
    put_hex(bits(v));
    a[1] += a[0];
    a[2] *= a[i - 2];
    a[0]--;
    put_hex(bits(a[0]) + (bits(a[1]) << 8) + (bits(a[2]) << 16));
    q->x -= 1.5;
    p.y /= q->x;
    q->y++;
    put_hex(bits(p.x) + (bits(p.y) << 12));
    w = (v = 2.0, v * 3.0);
    put_hex(bits(w));
    w = i > 2 ? id(1.25) : sub(1.0, 2.0);
    put_hex(bits(w));
    put_hex(bits(i ? a[0] : a[1]) + (bits(i - 3 ? a[0] : a[1]) << 12));
    put_hex(bits(narrow(1.75, 1)) + (bits(narrow(1.75, 0)) << 16));
    put_hex(truth(0.0, 1.0) + (truth(2.0, 3.0) << 8) + (truth(0.0, 0.0) << 16));
    put_hex(bits(sub(i, (float)i / 2)));
    return 0;
}
