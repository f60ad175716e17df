/* Reads an unsigned value, then writes storage that overlaps it or lies beside it, and returns a
   result based on the early read. Where f and u share bytes, the read has to stay ahead of the
   write. */
typedef union { float f; unsigned int u; } bits;
struct two { unsigned int a; unsigned int b; };
struct holder { unsigned int tag; bits v; };

bits g;
struct two t;
struct holder h;
unsigned int k;

unsigned int overlap(float y)
{
    unsigned int s = g.u >> 4;
    g.f = y;
    return s + 1;
}

unsigned int apart(unsigned int y)
{
    unsigned int s = t.a >> 4;
    /* b has its own storage, so this store cannot affect t.a. */
    t.b = y;
    return s + 1;
}

unsigned int nested(float y)
{
    unsigned int s = h.v.u >> 4;
    h.v.f = y;
    return s + 1;
}

unsigned int beside(float y)
{
    unsigned int s = h.tag >> 4;
    h.v.f = y;
    return s + 1;
}

unsigned int array_member(int i, float y)
{
    bits a[2];
    unsigned int s;
    a[0].u = 1;
    a[1].u = 2;
    s = a[i].u >> 4;
    a[i].f = y;
    /* u now shows the bits of y: 1.0f is 0x3F800000, which shifts to 0x3F8000. */
    return s + (a[i].u >> 8);
}

bits other;

unsigned int whole(void)
{
    unsigned int s = g.u >> 4;
    /* Copying the union replaces g.u as well, so s has to be taken first. */
    g = other;
    return s + 1;
}
