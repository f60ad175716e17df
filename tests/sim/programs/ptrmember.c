/* Subscripts of pointer members: b->p[i], s.p[i], (*x).p[i] and their
 * kin index the array the member points to, read and written. */
#include "out.h"

/* Small functions read or write elements through pointers held in a struct or union, each using a
   different expression form. main points one struct at the global arrays, copies it into the other
   holders, then compares results with known elements and prints ok or wrong. */
struct pt { short x, y; };
struct sb {
    char *p;
    int n;
    int *ip;
    struct pt *pts;
    /* Indexing steps by whole rows of three ints: rows[1][2] is 1 * 3 + 2 = 5 ints in, the 6 in
       grid. */
    int (*rows)[3];
    double *dp;
    int a[4];
};
struct outer { int k; struct sb in; };
union un { long *lp; char *cp; };

char text[] = "abcdef";
int nums[5] = {10, 20, 30, 40, 50};
struct pt pts[3] = {{1, 2}, {3, 4}, {5, 6}};
int grid[2][3] = {{1, 2, 3}, {4, 5, 6}};
double dbls[3] = {0.5, 1.5, 2.5};
long longs[3] = {-7, 8, -9};

int arrow(struct sb *b, int i) { return b->p[i]; }
int dot(struct sb s, int i) { return s.p[i]; }
int star(struct sb *x, int i) { return (*x).p[i]; }
int plus(struct sb *b, int i) { return *(b->p + i); }
int ints(struct sb *b, int i) { return b->ip[i]; }
int structs(struct sb *b, int i) { return b->pts[i].y; }
int rows(struct sb *b, int i, int j) { return b->rows[i][j]; }
double dbl(struct sb *b, int i) { return b->dp[i]; }
int nested(struct outer *o, int i) { return o->in.ip[i]; }
int element(struct sb *v, int k, int i) { return v[k].p[i]; }
long unions(union un *u, int i) { return u->lp[i]; }
/* Changes two arrays at different indexes: with i = 1, v = 99, nums[1] becomes 99 and text[2] goes
   from 'c' to 'd'. */
void store(struct sb *b, int i, int v) { b->ip[i] = v; b->p[i + 1]++; }
int *address(struct sb *b, int i) { return &b->ip[i]; }
int array(struct sb *b, int i) { return b->a[i]; }

void check(const char *name, int ok)
{
    put_str(name);
    put_str(ok ? " ok\n" : " wrong\n");
}

int main(void)
{
    struct sb s, two[2];
    struct outer o;
    union un u;
    int i;
    s.p = text;
    s.ip = nums;
    s.pts = pts;
    s.rows = grid;
    s.dp = dbls;
    for (i = 0; i < 4; ++i)
        s.a[i] = i * i;
    /* Copies the pointers, not the arrays, so s must be filled first. */
    o.in = s;
    two[0] = s;
    two[1] = s;
    /* Offsets this copy alone, so index 1 reads text[3], 'd'. */
    two[1].p = text + 2;
    u.lp = longs;
    check("arrow", arrow(&s, 2) == 'c');
    check("dot", dot(s, 3) == 'd');
    check("star", star(&s, 4) == 'e');
    check("plus", plus(&s, 1) == 'b');
    check("int", ints(&s, 3) == 40);
    check("struct", structs(&s, 2) == 6);
    check("rows", rows(&s, 1, 2) == 6);
    check("double", dbl(&s, 2) == 2.5);
    check("nested", nested(&o, 4) == 50);
    check("element", element(two, 1, 1) == 'd');
    check("union", unions(&u, 2) == -9L);
    /* Must follow the arrow check, which expects text[2] to be 'c' still. */
    store(&s, 1, 99);
    check("store", nums[1] == 99 && text[2] == 'd');
    check("address", address(&s, 4) == &nums[4]);
    check("array member", array(&s, 3) == 9);
    return 0;
}
