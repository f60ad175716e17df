/* Structures by value: passed, returned, assigned, nested, in arrays and
 * through pointers; unions. */
#include "out.h"

/* Builds points and rectangles through by-value calls, widens rectangles in place through grow,
   and passes numbers computed from them to put_hex. main derives q from p and r from both, then
   copies r into rects, so an early wrong member spreads to later results. */
struct point {
    int x, y;
};
struct rect {
    struct point lo, hi;
    char tag;
};
union word {
    unsigned int u;
    unsigned char b[4];
};

struct point make(int x, int y)
{
    struct point p;
    p.x = x;
    p.y = y;
    return p;
}

struct point plus(struct point a, struct point b)
{
    a.x += b.x;
    a.y += b.y;
    return a;
}

int area(struct rect r) { return (r.hi.x - r.lo.x) * (r.hi.y - r.lo.y) + r.tag; }

void grow(struct rect *r, int by)
{
    r->lo.x -= by;
    r->lo.y -= by;
    r->hi.x += by;
    r->hi.y += by;
}

struct rect rects[3];

int main(void)
{
    struct point p = make(3, 4), q;
    struct rect r;
    union word w;
    int i, s = 0;
    q = plus(p, make(10, 20));
    put_hex(q.x * 100 + q.y);
    r.lo = p;
    r.hi = q;
    r.tag = 5;
    put_hex(area(r));
    grow(&r, 2);
    put_hex(area(r));
    for (i = 0; i < 3; i++) {
        rects[i] = r;
        rects[i].tag = (char)i;
        grow(&rects[i], i);
    }
    for (i = 0; i < 3; i++)
        s = s * 7 + area(rects[i]);
    put_hex(s);
    w.u = 0;
    w.b[0] = 1;
    w.b[3] = 2;
    /* The comparison holds in either byte order, 0x02000001 little-endian or 0x01000002
       big-endian, so the value is 1 + 32 + 256 = 289. */
    put_hex(w.b[0] + w.b[3] * 16 + (w.u == 0x01000002u || w.u == 0x02000001u) * 256);
    return rects[2].hi.y;
}
