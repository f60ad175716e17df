/* Addresses taken as values in a function that reaches one structure often
 * enough for a base register to serve it: the address of the structure, of
 * a member further in, of an array element and of a member of a member,
 * copied to a local, passed as an argument, stored in a global pointer,
 * compared with another address and subtracted from one.  Where GBR holds
 * the base, each of these values is a copy of GBR (with its offset added). */
#include "out.h"

struct inner {
    short y;
    char z;
};

struct state {
    unsigned char flag : 3;
    unsigned char mode : 4;
    char k;
    short s;
    int a, b, c;
    int arr[6];
    struct inner in;
};

struct state st;
int *keep;

static unsigned int sum3(const int *p, const int *q, const int *r) { return (unsigned int)(*p + 2 * *q + 3 * *r); }
static unsigned int through(const struct state *p, const short *q, const char *r)
{
    return (unsigned int)(p->flag + p->mode * 3 + *q * 7 + *r);
}

static unsigned int work(int n)
{
    int i;
    unsigned int h = 0;
    struct state *p = &st;
    int *e = &st.arr[2];
    struct inner *w = &st.in;
    for (i = 0; i < n; i++) {
        st.flag += 1;
        st.mode ^= st.flag;
        st.k += 1;
        st.s += (short)i;
        st.a += i;
        st.b ^= st.a;
        st.c += st.b;
        st.arr[i % 6] += st.a;
        st.in.y ^= st.s;
        st.in.z += st.k;
        p->a += 1;
        *e += i;
        w->y += 2;
        h = h * 31u + sum3(&st.a, &st.b, &st.c) + through(&st, &st.s, &st.k) + sum3(&st.arr[1], e, &p->c);
        keep = (i & 1) ? &st.c : &st.arr[5];
        h += (unsigned int)(keep == &st.c) + (unsigned int)(&st.arr[5] - e) + (unsigned int)(p == &st);
    }
    return h + (unsigned int)*keep + (unsigned int)(w->z + w->y);
}

int main(void)
{
    put_hex(work(9));
    put_hex((unsigned int)(st.flag + st.mode + st.k + st.s));
    put_hex((unsigned int)(st.a + st.b + st.c));
    put_hex((unsigned int)(st.arr[0] + st.arr[1] + st.arr[2] + st.arr[3] + st.arr[4] + st.arr[5]));
    put_hex((unsigned int)(st.in.y + st.in.z));
    return 0;
}
