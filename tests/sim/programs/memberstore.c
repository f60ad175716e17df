/* A store through a pointer to a member of an element of a local array of
 * structures or unions is seen by a later read of that member, which must
 * not take an earlier direct store's value: the pointer to the member, a
 * character pointer into it, the element named by a variable, a 2-D array,
 * a static local array, a member of a nested structure, the store under an
 * if, a narrower union member over the word (of an element named by a
 * constant or by a variable, in a structure, in a static array), a pointer
 * to a byte of a member array or of a union element, a pointer that a call
 * hands back, and the other way round (the direct store after
 * the one through the pointer).  The last cases are controls that were
 * always right: an int array, one local structure, a pointer to the whole
 * element, a global array, and a member array beside the word.  A
 * character store's place in the word depends on the byte order: main
 * works out the expected word for the order it runs in, and each line shows
 * how the result differs from it. */
#include "out.h"

struct two { unsigned int w; unsigned int x; };
struct outer { unsigned int tag; struct two in; };
typedef union { unsigned int w; unsigned short h[2]; unsigned char b[4]; } wbits;
struct tagged { unsigned int tag; wbits in; };
struct bytes4 { unsigned int w; unsigned char b[4]; };

struct two gs[2];

void *pass(void *p) { return p; }

unsigned int member(void) { struct two s[2]; unsigned int *p = &s[1].x; s[1].x = 1; *p = 2; return s[1].x; }
unsigned int bytes(unsigned int v) { struct two s[2]; unsigned char *c; s[1].w = v; c = (unsigned char *)&s[1].w; c[3] = 0; return s[1].w; }
unsigned int variable(int k) { struct two s[2]; unsigned int *p = &s[k].w; s[1].w = 1; *p = 2; return s[1].w; }
unsigned int readvar(int k) { struct two s[2]; unsigned int *p = &s[1].w; s[k].w = 1; *p = 2; return s[k].w; }
unsigned int square(int k) { struct two s[2][3]; unsigned int *p = &s[1][k].x; s[1][2].x = 1; *p = 2; return s[1][2].x; }
unsigned int keep(void) { static struct two s[2]; unsigned int *p = &s[1].x; s[1].x = 1; *p = 2; return s[1].x; }
unsigned int inner(void) { struct outer s[2]; unsigned int *p = &s[1].in.x; s[1].in.x = 1; *p = 2; return s[1].in.x; }
unsigned int guarded(int c) { struct two s[2]; unsigned int *p = &s[1].x; s[1].x = 1; if (c) *p = 2; return s[1].x; }
unsigned int within(int c) { struct two s[2]; unsigned int *p = &s[1].x; if (c) { s[1].x = 1; *p = 2; c = s[1].x; } return c; }
unsigned int narrow(int k, unsigned int v) { wbits a[2]; a[k].w = v; a[k].b[0] = 0; return a[k].w; }
unsigned int fixed(unsigned int v) { wbits a[2]; a[1].w = v; a[1].b[0] = 0; return a[1].w; }
unsigned int deep(int k, unsigned int v) { struct tagged a[2]; a[k].in.w = v; a[k].in.b[0] = 0; return a[k].in.w; }
unsigned int kept(int k, unsigned int v) { static wbits a[2]; a[k].w = v; a[k].b[0] = 0; return a[k].w; }
unsigned int apart(int k, unsigned int v) { struct bytes4 a[2]; a[k].b[1] = v; a[k].w = 3; return a[k].b[1]; }
unsigned int inarray(int k) { struct bytes4 a[2]; unsigned char *c = &a[k].b[1]; a[1].b[1] = 1; *c = 2; return a[1].b[1]; }
unsigned int bytewise(unsigned int v) { wbits a[2]; unsigned char *c = &a[1].b[0]; a[1].w = v; *c = 0; return a[1].w; }
unsigned int half(int k, unsigned int v) { wbits a[2]; a[k].w = v; a[k].h[1] = 0; return a[k].w; }
unsigned int handed(unsigned int v) { struct two s[2]; unsigned char *c = pass(&s[1]); s[1].x = v; c[4] = 0; return s[1].x; }
unsigned int reverse(void) { struct two s[2]; unsigned int *p = &s[1].x; *p = 2; s[1].x = 1; return *p; }
unsigned int ints(void) { unsigned int a[4]; unsigned int *p = &a[1]; a[1] = 1; *p = 2; return a[1]; }
unsigned int single(void) { struct two s; unsigned int *p = &s.x; s.x = 1; *p = 2; return s.x; }
unsigned int whole(void) { struct two s[2]; struct two *q = &s[1]; s[1].w = 1; q->w = 2; return s[1].w; }
unsigned int global(void) { unsigned int *p = &gs[1].x; gs[1].x = 1; *p = 2; return gs[1].x; }

/* v with byte k of its storage (0 = lowest address) set to 0 */
unsigned int cleared(unsigned int v, int k)
{
    unsigned int one = 1;
    int little = *(unsigned char *)&one == 1;
    int shift = little ? 8 * k : 8 * (3 - k);
    return v & ~(0xFFu << shift);
}

void show(const char *name, unsigned int got, unsigned int want)
{
    put_str(name);
    put_str(got == want ? " right " : " WRONG ");
    put_hex(got ^ want);
}

int main(void)
{
    unsigned int v = 0xCAFEBABEu;
    unsigned int one = 1;
    int little = *(unsigned char *)&one == 1;
    show("member", member(), 2);
    show("bytes", bytes(v), cleared(v, 3));
    show("variable", variable(1), 2);
    show("readvar", readvar(1), 2);
    show("square", square(2), 2);
    show("keep", keep(), 2);
    show("inner", inner(), 2);
    show("guarded", guarded(1), 2);
    show("guarded0", guarded(0), 1);
    show("within", within(1), 2);
    show("narrow", narrow(1, v), cleared(v, 0));
    show("fixed", fixed(v), cleared(v, 0));
    show("deep", deep(1, v), cleared(v, 0));
    show("kept", kept(1, v), cleared(v, 0));
    show("apart", apart(1, v), v & 0xFFu);
    show("inarray", inarray(1), 2);
    show("bytewise", bytewise(v), cleared(v, 0));
    show("half", half(1, v), little ? v & 0xFFFFu : v & 0xFFFF0000u);
    show("handed", handed(v), cleared(v, 0));
    show("reverse", reverse(), 1);
    show("ints", ints(), 2);
    show("single", single(), 2);
    show("whole", whole(), 2);
    show("global", global(), 2);
    return 0;
}
