/* The callee's unit of xunit.sh.  g reads and writes the static count, the
 * caller's globals and globals of its own, with integer and floating-point
 * constants; sum_arr loops over a global array; via calls a function that
 * the caller's unit declares.  k calls a static function, mover reaches
 * structure members through a pointer, say prints a string literal, word
 * gives one of two strings, ticket counts in a static of its own, hop
 * loops through a label, and third and shifted start from initialized local
 * aggregates: what they refer to is the callee unit's own.  pair, tag and
 * peek start from local tables of addresses (of the global array, of
 * strings, of the static count).  at3, step2 and tail give addresses
 * within arr, the static steps and a string; letter and from2 subscript
 * pointers into a string and into arr.  reflect, make_pt and spread take or
 * give structures by value (reflect changes its parameter copy), and nth_x
 * subscripts a pointer to structures. */
#include <stdio.h>

struct pt { int x; short y; char tag[3]; };
static int count;
extern int total;
extern long wide;
unsigned char shade = 200;
double scale = 0.5;
int arr[6] = {1, 2, 3, 4, 5, 6};
struct pt origin = {10, 20, "ab"};

static int twice(int x) { return 2 * x; }
int leaf(int v) { return v * 7 + 1; }
int hidden(int v) { return v - 1; }

int g(int x)
{
    count += x;
    total += 2;
    shade += 3;
    return count * 3 + (int)wide + (int)(scale * 4.0) - shade / 64;
}

int k(int x) { return twice(x) + count; }
int count_of(void) { return count; }

int sum_arr(int n)
{
    int i, s = 0;
    for (i = 0; i < n; ++i)
        s += arr[i] * arr[i + 1];
    return s;
}

int mover(struct pt *p, int d)
{
    p->x += d;
    p->y = (short)(p->y - d);
    return p->x * 100 + p->y;
}

double halve(double v) { return v / 2.0 + scale; }
int say(int v) { printf("say %d\n", v); return v + 1; }
int via(int v) { return leaf(v) + 2; }
int pick(int *p) { return p ? *p + 1 : -1; }
const char *word(int i) { return i ? "yes" : "no"; }
int ticket(void) { static int next = 100; return next++; }
int third(int i) { int t[3] = {4, 5, 6}; return t[i]; }

int shifted(int d)
{
    struct pt q = {1, 2, "x"};
    q.x += d;
    return q.x + q.y + q.tag[0];
}

int hop(int n)
{
    int s = 0;
again:
    s += n;
    if (--n > 0)
        goto again;
    return s;
}
int other(int v) { return hidden(v); }
int pair(int i) { int *t[2] = {&arr[1], &arr[4]}; return *t[i]; }
const char *tag(int i) { const char *t[2] = {"lo", "hi"}; return t[i]; }
int peek(int i) { int *t[2] = {&count, &arr[5]}; return *t[i] + 1; }
static int steps[4] = {7, 8, 9, 10};
int *at3(void) { return &arr[3]; }
int *step2(void) { return &steps[2]; }
const char *tail(void) { return "hello" + 2; }
int letter(int i) { const char *p = "hello" + 1; return p[i]; }
int from2(int i) { int *p = arr + 2; return p[i] + *(p - 1); }
struct blk { double d; int w[9]; char c; };
struct pt reflect(struct pt p) { p.x = -p.x; p.tag[0] = 'z'; return p; }
struct pt make_pt(int x) { struct pt r; r.x = x; r.y = (short)(x * 2); r.tag[0] = 'q'; r.tag[1] = 0; return r; }
int nth_x(struct pt *v, int i) { return v[i].x * 10 + v[i + 1].y; }
struct blk spread(struct blk b, int k) { b.w[k] += k; b.d *= 2.0; b.c = (char)(b.c + 1); return b; }
