/* Aggregates and types: typedef chains, nested structures and unions
   with initializers, multi-dimensional arrays walked by subscripts and
   by pointers, pointers to arrays and functions, casts, comma and
   conditional expressions, enums in switches. */
typedef unsigned char uint8;
typedef uint8 byte;
typedef byte octet;
typedef const octet *octet_ptr;
typedef int vec3[3];
typedef vec3 mat3[3];
typedef int (*row_ptr)[3];
typedef long (*binop)(long, long);
typedef binop binop_table[4];

/* The colours are bits, so WHITE is 7 and a mix such as RED | GREEN = 3 has no enumerator. */
enum colour { RED = 1, GREEN = 2, BLUE = 4, WHITE = RED | GREEN | BLUE, BLACK = 0 };
enum weekday { MON, TUE, WED, THU, FRI, SAT = 10, SUN };

struct date { short year; char month, day; };
struct interval { struct date from, to; };

/* The members share storage; an initializer without a designator sets the first one, i. */
union value {
    long i;
    unsigned char bytes[4];
    struct { unsigned short lo, hi; } half;
    const char *text;
};

struct tagged {
    enum { V_INT, V_TEXT, V_PAIR } kind;
    union value v;
    struct tagged *link;
};

struct config {
    const char *name;
    struct interval valid;
    int limits[2][3];
    struct { enum colour fg, bg; } colours[2];
    unsigned flags;
};

/* Left-out members become zero, as in the second entry. The third drops the inner braces, so its
   values fill the members strictly in declaration order; a new member in struct config would shift
   them. */
static const struct config configs[] = {
    { "default", { { 2020, 1, 1 }, { 2030, 12, 31 } },
      { { 0, 10, 100 }, { -1, -10, -100 } },
      { { WHITE, BLACK }, { RED, BLUE } }, 0x3 },
    { "short", { { 2021, 6, 1 } },
      { { 1, 2 } },
      { { GREEN } }, 0 },
    { "flat", 2022, 2, 3, 2023, 4, 5, 1, 2, 3, 4, 5, 6, BLUE, RED, GREEN, WHITE, 7u }
};

static mat3 identity = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
static int cube[2][3][4];
static char names[][8] = { "one", "two", "three" };
static const octet magic[] = { 0x7F, 'E', 'L', 'F' };
/* The links run through the array in order, and the 0 in the last one ends the walk. */
static struct tagged chain[3] = {
    { V_INT, { 42 }, &chain[1] },
    { V_TEXT, { 0 }, &chain[2] },
    { V_PAIR, { -1 }, 0 }
};

static long add(long a, long b) { return a + b; }
static long sub(long a, long b) { return a - b; }
static long mul(long a, long b) { return a * b; }
static long pick(long a, long b) { return a > b ? a : b; }

/* aggreg_selftest calls these by index, so the order is fixed. */
static binop_table ops = { add, sub, mul, pick };

/* r must not overlap a or b: its elements are cleared and built up while the inputs are still
   being read. */
static void mat_mul(mat3 r, vec3 *a, vec3 *b)
{
    int i, j, k;
    for (i = 0; i < 3; i++)
        for (j = 0; j < 3; j++) {
            r[i][j] = 0;
            for (k = 0; k < 3; k++)
                r[i][j] += a[i][k] * b[k][j];
        }
}

/* m + i steps by a whole row of three ints, and [i] then takes the diagonal; n may be at most 3. */
static long trace(row_ptr m, int n)
{
    long t = 0;
    int i;
    for (i = 0; i < n; i++)
        t += (*(m + i))[i];
    return t;
}

/* The end comes from the global cube, not from c, so c must also hold 2 * 3 * 4 = 24 ints. The
   walk runs flat over the rows, which lie without gaps. */
static int cube_sum(int (*c)[3][4])
{
    int *p = &c[0][0][0], *end = p + sizeof cube / sizeof(int), s = 0;
    while (p != end)
        s += *p++;
    return s;
}

/* Values that match no single enumerator leave the switch and become "mixed". */
static const char *colour_name(enum colour c)
{
    switch (c) {
    case RED: return "red";
    case GREEN: return "green";
    case BLUE: return "blue";
    case WHITE: return "white";
    case BLACK: return "black";
    default: break;
    }
    return "mixed";
}

static int is_weekend(enum weekday d)
{
    switch (d) {
    case SAT:
    case SUN:
        return 1;
    case MON: case TUE: case WED: case THU: case FRI:
        return 0;
    }
    return -1;
}

/* Counts 365 days to a year and ignores leap days. Months must be 1 to 12, as they index the
   table. The first config gives 741315 - 737301 = 4014. */
static int days_between(const struct interval *iv)
{
    static const short cumulative[12] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334 };
    long a = iv->from.year * 365L + cumulative[iv->from.month - 1] + iv->from.day;
    long b = iv->to.year * 365L + cumulative[iv->to.month - 1] + iv->to.day;
    return (int)(b - a);
}

/* Rotates a 16-bit sum left by one, then mixes in a byte. The comma joins both steps into one loop
   body; without the mask, s >> 15 could bring back more than one bit. */
static unsigned checksum(octet_ptr p, unsigned n)
{
    unsigned s = 0;
    while (n--)
        s = (s << 1 | s >> 15) & 0xFFFF, s ^= *p++;
    return s;
}

/* A number adds its value, a text 100 and a pair 1000, so chain gives 42 + 100 + 1000 = 1142. A
   null t gives 0. */
static int walk_chain(const struct tagged *t)
{
    int n = 0;
    for (; t != 0; t = t->link)
        n += t->kind == V_INT ? (int)t->v.i : t->kind == V_TEXT ? 100 : 1000;
    return n;
}

/* Adds one to bad for each failed check. Returns acc, 10 + 4 + 21 + 7 = 42, when none fails, else
   the negated count. */
long aggreg_selftest(void)
{
    mat3 m, r;
    union value u;
    int i, j, k, bad = 0;
    long acc;
    const struct config *c;
    void *generic;
    for (i = 0; i < 3; i++)
        for (j = 0; j < 3; j++)
            m[i][j] = i * 3 + j;
    /* Multiplying by the identity leaves r equal to m, whose diagonal is 0 + 4 + 8 = 12. */
    mat_mul(r, m, identity);
    bad += trace(r, 3) != 12;
    for (i = 0; i < 2; i++)
        for (j = 0; j < 3; j++)
            for (k = 0; k < 4; k++)
                cube[i][j][k] = i + j + k;
    bad += cube_sum(cube) != 72;
    for (acc = 0, i = 0; i < 4; i++)
        acc += (*ops[i])(7L, 3L);
    bad += acc != 10 + 4 + 21 + 7;
    bad += ops[2](ops[0](1, 2), ops[1](9, 4)) != 15;
    u.i = 0;
    u.half.lo = 0x1234;
    /* Holds for either byte order: the first two bytes are 0x12 and 0x34 in some order. */
    bad += u.bytes[0] == 0 && u.bytes[1] == 0;
    c = &configs[sizeof configs / sizeof configs[0] - 1];
    bad += c->limits[1][2] != 6 || c->colours[1].bg != WHITE || c->flags != 7;
    bad += configs[1].limits[0][2] != 0 || configs[1].colours[0].bg != BLACK;
    bad += days_between(&configs[0].valid) < 3650;
    bad += names[2][4] != 'e' || sizeof names != 24 || sizeof names[0] != 8;
    bad += checksum(magic, sizeof magic) == 0;
    bad += walk_chain(chain) != 1142;
    bad += *colour_name((enum colour)(RED | GREEN)) != 'm';
    bad += is_weekend(SUN) != 1 || is_weekend(WED) != 0;
    generic = (void *)&r[1];
    /* r[1] is 3, 4, 5, so its second int is 4. */
    bad += ((int *)generic)[1] != 4;
    bad += (i = 5, j = i * 2, j - i) != 5;
    bad += (sizeof(vec3) == 3 * sizeof(int) ? 0 : 1);
    return bad ? -bad : acc;
}
