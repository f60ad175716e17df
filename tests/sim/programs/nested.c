/* Structures nested in structures, at file scope (static and external) and
 * on the stack: each member is reached at its own offset, which counts from
 * the outermost structure; an array member of the elements of an array
 * member at constant indexes. */
#include "out.h"

struct inner {
    int a;
    short b;
};

struct outer {
    unsigned short tag;
    struct inner in;
    short tail;
    struct inner more[2];
};

/* an array member of the elements of an array member */
struct row {
    char mark;
    short cells[3];
    short v[3];
};
struct grid {
    char name;
    struct row rows[2];
} grid;

struct level {
    char y;
    struct row in;
};
struct {
    char z;
    struct level levels[2];
} deep;

static struct outer hidden = {0xD9D3, {0x12345678, -4}, 3, {{5, 6}, {7, 8}}};
struct outer shown = {0x1111, {0x2222, 0x33}, 0x44, {{0x55, 0x66}, {0x77, 0x88}}};

unsigned int sum(const struct outer *p)
{
    return p->tag + (unsigned int)p->in.a * 3u + (unsigned int)p->in.b * 5u + (unsigned int)p->tail * 7u +
           (unsigned int)p->more[1].a * 11u + (unsigned int)p->more[0].b * 13u;
}

int main(void)
{
    struct outer local;
    local.tag = 9;
    local.in.a = hidden.in.a + 1;
    local.in.b = hidden.in.b;
    local.tail = shown.tail;
    local.more[0] = hidden.more[1];
    local.more[1] = shown.more[0];
    hidden.in.b += 10;
    put_hex(hidden.in.a);
    put_hex(hidden.in.b);
    put_hex(hidden.tail);
    put_hex(shown.in.b);
    put_hex(local.in.a);
    put_hex(local.more[0].b);
    put_hex(sum(&hidden) + sum(&shown) * 2u + sum(&local) * 4u);
    grid.rows[1].cells[2] = -2;
    grid.rows[0].cells[0] = 17;
    put_hex((unsigned int)(grid.rows[1].cells[2] * 100 + grid.rows[0].cells[0]));
    put_hex((unsigned int)(((char *)&grid.rows[1].cells[2] - (char *)&grid) * 100 +
                           ((char *)&grid.rows[0].cells[0] - (char *)&grid)));
    put_hex((unsigned int)(grid.rows[1].cells + 2)[0]);
    deep.levels[1].in.v[2] = -5;
    deep.levels[0].in.v[1] = 9;
    put_hex((unsigned int)((deep.levels[1].in.v + 2)[0] * 10 + (deep.levels[0].in.v + 1)[0]));
    return 0;
}
