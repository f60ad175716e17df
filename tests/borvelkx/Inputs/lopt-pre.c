int G;
int H[4];
int ext(void);
/* G is read again after a join and after a store to another object: one load */
int loads(int a) { int x, y; x = G; H[1] = a; if (a) a = 3; y = G; return x + y + a; }
/* a call may change G: it is loaded again after it */
int called(void) { int x, y; x = G; ext(); y = G; return x + y; }
/* 128 does not fit an immediate operand: loaded once */
int x128(int a, int b) { return (a ^ 128) + (b ^ 128); }
/* 127 does: each load of it stays */
int x127(int a, int b) { return (a ^ 127) + (b ^ 127); }
/* a store through a pointer may change G: loaded again */
int viap(int *p) { int x = G; *p = 5; return x + G; }
/* a volatile object is read each time */
int vol(volatile int *p) { int x = *p; return x + *p; }
/* two reads through one pointer with nothing stored between: one load */
int same(int *p) { int x = *p; return x + *p; }
/* G is read again at the end, with the statements between reading fourteen
 * variables: its address is a literal loaded before each load, which costs
 * more than a frame slot for the value, so it is loaded once */
int crowded(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k, int l)
{
    int x = G;
    int y = a * b + c * d + e * f + g * h + i * j + k * l + (a ^ c) * (e ^ g) + (b ^ d) * (f ^ h);
    return x + y + G;
}
/* 1000 is used only in the last loop: it is loaded in that loop's preheader,
 * not at the function's start, where its register would be held through the
 * first loop too */
int late(int *p, int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++)
        s += p[i] * p[i + 1];
    for (i = 0; i < n; i++)
        p[i] = (p[i] ^ 1000) + (s ^ 1000);
    return s;
}
/* the address of a function of another unit, called three times: with the
 * callee addresses in temporaries, one load for all the calls */
int calls3(int a) { return ext() + ext() + ext() + a; }
/* each field's access adds the element's offset to the array's address: the
 * address is common only once the loads of &A are, a round later, so one
 * addition serves the three fields */
struct bits { unsigned a : 1, b : 1, c : 2, d : 4, e : 8; } A[4];
unsigned nested(int j) { return A[j].a + A[j].e + A[j].c; }
