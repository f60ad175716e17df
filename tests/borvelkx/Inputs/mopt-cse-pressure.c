/* A cheap subexpression (the element's index) in statements of different
 * register pressure. */
unsigned int cells[32];

/* the sum between the load and the store of the element reads fourteen
 * variables: the index is computed again */
void crowded(unsigned int i, unsigned int p0, unsigned int p1, unsigned int p2, unsigned int p3,
             unsigned int p4, unsigned int p5, unsigned int p6, unsigned int p7, unsigned int p8,
             unsigned int p9, unsigned int p10, unsigned int p11, unsigned int p12)
{
    cells[i & 31] += p0 * p1 + p2 * p3 + p4 * p5 + p6 * p7 + p8 * p9 + p10 * p11 + p12 * i;
}

/* three variables: the index is computed once */
void light(unsigned int i, unsigned int p0, unsigned int p1)
{
    cells[i & 31] += p0 * p1;
}

/* a product is worth a register even where it is crowded */
unsigned int costly(unsigned int i, unsigned int k, unsigned int p0, unsigned int p1, unsigned int p2,
                    unsigned int p3, unsigned int p4, unsigned int p5, unsigned int p6, unsigned int p7,
                    unsigned int p8, unsigned int p9, unsigned int p10, unsigned int p11)
{
    return i * k + (p0 ^ p1) + (p2 ^ p3) + (p4 ^ p5) + (p6 ^ p7) + (p8 ^ p9) + (p10 ^ p11) + i * k;
}

/* the statements between the two occurrences count too */
unsigned int g1, g2, g3;
unsigned int stretch(unsigned int i, unsigned int p0, unsigned int p1, unsigned int p2, unsigned int p3,
                     unsigned int p4, unsigned int p5, unsigned int p6, unsigned int p7, unsigned int p8,
                     unsigned int p9, unsigned int p10)
{
    g1 = (i ^ 9) + p0;
    g2 = p1 * p2 + p3 * p4;
    g3 = p5 * p6 + p7 * p8 + p9 * p10;
    return i ^ 9;
}

/* and so does a stretch of few variables: the value is kept */
unsigned int short_stretch(unsigned int i, unsigned int p0, unsigned int p1)
{
    g1 = (i ^ 9) + p0;
    g2 = p1 * p0;
    return i ^ 9;
}
