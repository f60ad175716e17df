/* Words loaded again and stored again in one block, where the optimizer may
 * keep them in registers and where it must not: stores through another
 * pointer that may be the same, a byte written into a word, a call between,
 * neighbouring words of one base, a volatile word, values that do not
 * survive being overwritten, and stores overwritten after a load that may
 * read them. */
#include "out.h"

int g[4] = {1, 2, 3, 4};
volatile int tick;

/* One hash per group of operations, printed as "<group> <hash>" lines: a
 * difference from the host names the group. */
enum { ALIAS, BYTES, NEIGHBOURS, ACROSS_CALL, TICKS, OVERWRITE, RESTORE, SUM, GROUPS };
const char *const group_name[GROUPS] = {"alias", "bytes", "neighbours", "across-call", "ticks", "overwrite", "restore", "sum"};
unsigned int h[GROUPS];

void touch(int *p) { p[1] += 7; }

int alias(int *p, int *q)
{
    int a = p[1];
    *q = a + 10; /* q may be p + 1 */
    return a + p[1];
}

int bytes(int *p)
{
    int a = p[0];
    char *c = (char *)p;
    c[2] = 0x55; /* every byte alike: the same word in either byte order */
    c[0] = 0x55;
    c[1] = 0x55;
    c[3] = 0x55;
    return a ^ p[0];
}

int neighbours(int *p)
{
    int a = p[0];
    p[1] = a * 3;
    p[2] = p[0] + p[1];
    return p[0] + p[1] + p[2];
}

int across_call(int *p)
{
    int a = p[1];
    touch(p);
    return a + p[1];
}

int ticks(void)
{
    int a = tick;
    tick = a + 1;
    return tick + tick;
}

int overwrite(int *p, int x)
{
    int a = p[0];
    p[0] = x;
    a += p[0];
    p[0] = a;
    return p[0] * 2 + a;
}

/* a store overwritten after a load that may read it: through another
 * pointer, which is the same, and through a byte of it */
int restore(int *p, int *q)
{
    int t;
    char *c = (char *)p;
    p[0] = 3;
    t = *q;
    p[0] = 0x01010101;
    t = t * 16 + c[1];
    p[0] = 5;
    return t + p[0];
}

void mix(int g, unsigned int v) { h[g] = (h[g] ^ v) * 16777619u; }

int main(void)
{
    int i, buf[4];
    unsigned int all = 0;
    for (i = 0; i < GROUPS; i++)
        h[i] = 5381;
    for (i = 0; i < 3; i++) {
        buf[0] = 100 + i;
        buf[1] = -3 * i;
        buf[2] = 7;
        buf[3] = i;
        mix(ALIAS, (unsigned int)alias(buf, buf + 1));
        mix(ALIAS, (unsigned int)alias(buf, buf + 2));
        mix(BYTES, (unsigned int)bytes(buf + i));
        mix(NEIGHBOURS, (unsigned int)neighbours(buf));
        mix(ACROSS_CALL, (unsigned int)across_call(g));
        mix(TICKS, (unsigned int)ticks());
        mix(OVERWRITE, (unsigned int)overwrite(buf + 3, i * 5 + 1));
        mix(RESTORE, (unsigned int)restore(buf + i, buf + i));
        mix(SUM, (unsigned int)(buf[0] + buf[1] + buf[2] + buf[3]));
    }
    for (i = 0; i < GROUPS; i++) {
        put_str(group_name[i]);
        put_str(" ");
        put_hex(h[i]);
        all ^= h[i];
    }
    put_hex((unsigned int)(g[1] + tick));
    return (int)(all & 0x7f);
}
