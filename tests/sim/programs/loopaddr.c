/* Loops over statics and globals: the address of each is wanted at every
 * iteration, through calls, in nested loops, in loops left early and in a
 * loop that wants more addresses than there are registers. */
#include "out.h"

static int vals[16];
static short halves[8];
static unsigned char bytes[32];
int total;
struct rec { int a; int pad[20]; int far; } recs[4];
static int s0[4], s1[4], s2[4], s3[4], s4[4], s5[4], s6[4], s7[4], s8[4], s9[4];

static int bump(int x)
{
    /* Changes total behind the caller's loop, so through_calls must read it again after each call. */
    total += x;
    return x + 1;
}

static int fill(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        vals[i & 15] += i;
        /* Reads the next element, which this iteration has not updated; the mask wraps index 16 to
           0. */
        s += vals[(i + 1) & 15];
        halves[i & 7] = (short)(halves[i & 7] - i * 3);
        bytes[i & 31] ^= (unsigned char)(i * 7);
    }
    total = s;
    return s;
}

static int through_calls(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        /* The argument is read before the call and the result stored after it, so the element's
           address is needed on both sides. */
        vals[i & 15] = bump(vals[i & 15]);
        s += vals[(i * 5) & 15] + total;
    }
    return s;
}

static int nested(int n)
{
    int i, j, s = 0;
    for (i = 0; i < n; i++) {
        recs[i & 3].a += i;
        for (j = 0; j < 5; j++) {
            /* With j = 4 the mask returns to recs[0], which therefore gains twice per outer
               iteration. */
            recs[j & 3].far += recs[i & 3].a + j;
            s += bytes[(i + j) & 31];
        }
    }
    return s + recs[1].far;
}

static int early(int limit)
{
    int i = 0;
    do {
        /* Leaves before the update, so i counts only completed iterations. */
        if (vals[i & 15] > limit)
            break;
        halves[i & 7] += 1;
        i++;
    } while (i < 40);
    return i * 100 + halves[3];
}

static int many(int n)
{
    int i, s = 0;
    for (i = 0; i < n; i++) {
        int k = i & 3;
        /* Each array adds the value just stored in the one before, so order matters. Column 1
           holds 1 throughout after i = 1; at i = 5 s0 becomes 6, s1 7, and so on to s9 at 15. */
        s0[k] += i; s1[k] += s0[k]; s2[k] += s1[k]; s3[k] += s2[k]; s4[k] += s3[k];
        s5[k] += s4[k]; s6[k] += s5[k]; s7[k] += s6[k]; s8[k] += s7[k]; s9[k] += s8[k];
        s += s9[(k + 1) & 3] - s0[k];
    }
    return s + s9[2];
}

int main(void)
{
    /* The calls share the statics, so reordering them changes the printed values. */
    put_hex((unsigned int)fill(37));
    put_hex((unsigned int)(halves[5] + bytes[9] + vals[4]));
    put_hex((unsigned int)through_calls(23));
    put_hex((unsigned int)total);
    put_hex((unsigned int)nested(9));
    put_hex((unsigned int)early(40));
    put_hex((unsigned int)many(13));
    return 0;
}
