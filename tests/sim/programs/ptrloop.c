/* Loops over a pointer compared with another pointer: not DO loops (their
 * variable walks memory, not an index space), so the array data flow, the
 * loop optimizer and the parallelizer leave them as they are written,
 * counting up and down, by ints, chars and structures. */
#include "out.h"

struct pair {
    int a;
    short b;
};

int buf[5] = {1, 2, 3, 4, 5};
char text[7] = "abcdef";
struct pair pairs[3] = {{1, 2}, {3, 4}, {5, 6}};

int count(int *b, int *e)
{
    int *p;
    int n = 0;
    for (p = b; p < e; p++)
        n++;
    return n;
}

int sum_while(int *b, int *e)
{
    int *p = b;
    int s = 0;
    while (p < e)
        s += *p++;
    return s;
}

int down(int *b, int *e)
{
    int *p;
    int s = 0;
    for (p = e - 1; p >= b; p--)
        s = s * 3 + *p;
    return s;
}

unsigned chars(char *b, char *e)
{
    char *p;
    unsigned h = 0;
    for (p = b; p <= e; p += 2)
        h = h * 31u + (unsigned char)*p;
    return h;
}

int fill(struct pair *b, struct pair *e)
{
    struct pair *p;
    int s = 0;
    for (p = b; p < e; p++) {
        p->a += p->b;
        s += p->a;
    }
    return s;
}

int main(void)
{
    put_hex(count(buf, buf + 5));
    put_hex(count(buf + 3, buf + 1));
    put_hex(sum_while(buf, buf + 5));
    put_hex(down(buf, buf + 5));
    put_hex(chars(text, text + 5));
    put_hex(fill(pairs, pairs + 3));
    put_hex(pairs[2].a);
    return 0;
}
