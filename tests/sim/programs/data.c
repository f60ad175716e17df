/* Static data: arrays of string pointers (equal literals shared), pointers
 * into literals, structures holding pointers, addresses of elements and of
 * members, character arrays from strings, partly given arrays, zeroed
 * storage and a block static pointing at a literal. */
#include "out.h"

struct pt { short x, y; const char *tag; };
static const char *words[] = {"alpha", "beta", "gamma", "beta"};
const char *last = "omega";
static struct pt pts[] = {{1, 2, "p"}, {-3, 4, "q"}, {5, -6, 0}};
struct pt *pp = &pts[1];
short *py = &pts[2].y;
char buf[8] = "ab";
const char *mid = "0123456789" + 4;
static char tail[] = {'x', 'y', 'z', 0};
const char *tp = tail + 1;
int big[3] = {0x12345678, -1, 0x7fffffff};
unsigned char uc[5] = {200, 1, 255};
static int zeros[6];

unsigned sum(const char *s) { unsigned h = 0; while (*s) h = h * 31 + (unsigned char)*s++; return h; }

int main(void)
{
    int i; unsigned h = 0;
    static const char *loc = "local";
    for (i = 0; i < 4; i++) h = h * 7 + sum(words[i]);
    put_hex(h);
    put_hex(sum(last) + sum(loc) + sum(mid) + sum(tp));
    put_hex((unsigned)(pp->x * 100 + pp->y + *py));
    put_str(pts[0].tag); put_str(pp->tag); put_str(buf); put_str("\n");
    put_hex(big[0] + big[1] + big[2]);
    put_hex(uc[0] + uc[1] + uc[2] + uc[3] + uc[4] + zeros[5]);
    put_hex(pts[2].tag ? 2u : 1u);
    return buf[1];
}
