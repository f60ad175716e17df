/* Struct-heavy code with function pointers: a table of shapes with
   operation tables, nested aggregates, initializers and a sort with a
   comparison callback; old-style definitions too. */
typedef struct point { int x, y; } Point;
typedef struct rect { Point min, max; } Rect;

struct shape;
typedef int (*area_fn)(const struct shape *);
typedef void (*move_fn)(struct shape *, int, int);

struct shape_ops {
    const char *name;
    area_fn area;
    move_fn move;
};

/* The ops pointer tells which union member is valid: rect_ops goes with r, circle_ops with circle.
   Callers go through ops, so setting the wrong table would make the functions misread the union. */
struct shape {
    const struct shape_ops *ops;
    union {
        Rect r;
        struct { Point c; int radius; } circle;
    } u;
    int id;
};

static int rect_area(const struct shape *s)
{
    return (s->u.r.max.x - s->u.r.min.x) * (s->u.r.max.y - s->u.r.min.y);
}

static void rect_move(struct shape *s, int dx, int dy)
{
    s->u.r.min.x += dx; s->u.r.max.x += dx;
    s->u.r.min.y += dy; s->u.r.max.y += dy;
}

static int circle_area(const struct shape *s)
{
    int r = s->u.circle.radius;
    /* Multiplies before dividing to keep precision in integers: radius 2 gives 1256 / 100 = 12. */
    return 314 * r * r / 100;
}

static void circle_move(struct shape *s, int dx, int dy)
{
    s->u.circle.c.x += dx;
    s->u.circle.c.y += dy;
}

static const struct shape_ops rect_ops = { "rect", rect_area, rect_move };
static const struct shape_ops circle_ops = { "circle", circle_area, circle_move };

/* Initializers fill the union's first member, r, so the circle is written as a Rect: min {1, 1}
   overlays its centre and max.x, 2, its radius. The last entry has a null ops and must not be
   passed to code that calls through it. */
static struct shape shapes[4] = {
    { &rect_ops, { { { 0, 0 }, { 4, 3 } } }, 1 },
    { &circle_ops, { { { 1, 1 }, { 2, 0 } } }, 2 },
    { &rect_ops, { { { -2, -2 }, { 2, 2 } } }, 3 },
    { 0 }
};

static const int primes[] = { 2, 3, 5, 7, 11, 13, };
static char greeting[] = "hello";
static const char *const words[2][2] = { { "a", "b" }, { "c", "d" } };

typedef int (*cmp_fn)(const void *, const void *);

/* Insertion sort by byte-wise swaps of neighbours, for elements of any size. Equal elements are
   not swapped, so they keep their order; n of 0 or 1 does nothing. */
void sort(void *base, unsigned n, unsigned size, cmp_fn cmp)
{
    char *b = (char *)base;
    unsigned i, j, k;
    for (i = 1; i < n; i++)
        for (j = i; j > 0 && cmp(b + (j - 1) * size, b + j * size) > 0; j--)
            for (k = 0; k < size; k++) {
                char t = b[(j - 1) * size + k];
                b[(j - 1) * size + k] = b[j * size + k];
                b[j * size + k] = t;
            }
}

static int by_area(const void *a, const void *b)
{
    const struct shape *x = (const struct shape *)a, *y = (const struct shape *)b;
    return x->ops->area(x) - y->ops->area(y);
}

int total(s, n)
    struct shape *s;
    int n;
{
    int sum = 0;
    while (n-- > 0) {
        sum += (*s->ops->area)(s);
        s++;
    }
    return sum;
}

/* Old-style definition: the return type and both parameters default to int. */
max2(a, b)
{
    return a > b ? a : b;
}

int main(void)
{
    Point p;
    Rect r;
    int i, best = 0;
    p.x = 3; p.y = 4;
    r.min = p;
    r.max.x = r.min.x + 10;
    r.max.y = r.min.y + primes[2];
    /* Sorts the three filled entries. Their areas are 12, 12 and 16, so the order stays as it was. */
    sort(shapes, 3, sizeof shapes[0], by_area);
    for (i = 0; i < 3; i++) {
        /* Moving shifts the position and leaves the area alone, so best ends as 16 and the total
           as 40. */
        shapes[i].ops->move(&shapes[i], 1, -1);
        best = max2(best, shapes[i].ops->area(&shapes[i]));
    }
    return total(shapes, 3) + best + greeting[1] + (words[1][0][0] == 'c') + r.max.x;
}
