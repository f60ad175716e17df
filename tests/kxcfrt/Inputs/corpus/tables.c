/* Table-driven code: command tables with function pointers, a ring buffer,
   a small matrix library, string tables and initializers that lean on
   brace elision, sizeof and casts. */
#define NULL ((void *)0)
/* Takes a true array only; a pointer, such as an array parameter, would be divided by its element
   size. */
#define COUNT(a) (sizeof (a) / sizeof (a)[0])

typedef unsigned int size_t;
typedef int (*handler_t)(int argc, const char **argv);

/* The argument bounds are inclusive. With 4-byte pointers the members take 4 + 4 + 1 + 1 bytes,
   padded to the 12 asserted below. */
struct command {
    const char *name;
    handler_t run;
    unsigned char min_args, max_args;
};

static int cmd_help(int argc, const char **argv);
static int cmd_echo(int argc, const char **argv);
static int cmd_sum(int argc, const char **argv);

/* Argument counts leave out the command name. A new row also means changing the 3 in the
   assertion. */
static const struct command commands[] = {
    { "help", cmd_help, 0, 1 },
    { "echo", cmd_echo, 1, 8 },
    { "sum", cmd_sum, 2, 8 },
};

typedef char assert_commands[COUNT(commands) == 3 ? 1 : -1];
typedef char assert_command_size[sizeof(struct command) == 12 ? 1 : -1];

/* The loop stops at the end of a or at the first difference, so the last pair decides: "ab"
   against "abc" ends on 0 and 'c' and gives 0. */
static int str_eq(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

/* Reads up to the first non-digit: "-12x" gives -12, while "" and "+5" give 0. */
static int to_int(const char *s)
{
    int v = 0, sign = 1;
    if (*s == '-') {
        sign = -1;
        ++s;
    }
    for (; *s >= '0' && *s <= '9'; s++) v = v * 10 + (*s - '0');
    return sign * v;
}

static int cmd_help(int argc, const char **argv)
{
    size_t i;
    (void)argv;
    for (i = 0; i < COUNT(commands); i++)
        if (commands[i].run == cmd_help && argc < 0) return -1;
    return (int)COUNT(commands);
}

/* Counts the non-null arguments from last to first. */
static int cmd_echo(int argc, const char **argv)
{
    int n = 0;
    while (argc-- > 0) n += (int)(argv[argc] != NULL);
    return n;
}

static int cmd_sum(int argc, const char **argv)
{
    int total = 0;
    const char **p = argv, **end = argv + argc;
    while (p < end) total += to_int(*p++);
    return total;
}

/* Gives -1 for an unknown name and -2 for an argument count out of bounds; otherwise the handler's
   result passes through unchanged. */
int dispatch(const char *name, int argc, const char **argv)
{
    const struct command *c;
    for (c = commands; c != commands + COUNT(commands); ++c) {
        if (!str_eq(c->name, name)) continue;
        if (argc < c->min_args || argc > c->max_args) return -2;
        return (*c->run)(argc, argv);
    }
    return -1;
}

/* A ring buffer of bytes. */
#define RING_SIZE 16
/* head is the next slot to write and tail the next to read. Equal indexes mean empty, so one slot
   stays free and the ring holds at most 15 bytes. */
struct ring {
    unsigned char data[RING_SIZE];
    unsigned head, tail;
};
typedef char assert_ring[sizeof(struct ring) == RING_SIZE + 8 ? 1 : -1];

int ring_put(struct ring *r, unsigned char c)
{
    /* With head 15 and tail 0, next wraps to 0 and meets tail: the ring is full and the byte is
       refused. */
    unsigned next = (r->head + 1) % RING_SIZE;
    if (next == r->tail) return 0;
    r->data[r->head] = c;
    r->head = next;
    return 1;
}

/* The int result keeps a stored 0xFF (255) apart from the -1 of an empty ring. */
int ring_get(struct ring *r)
{
    int c;
    if (r->head == r->tail) return -1;
    c = r->data[r->tail];
    r->tail = (r->tail + 1) % RING_SIZE;
    return c;
}

/* Matrices with brace elision in their initializers. */
typedef int mat3[3][3];
static mat3 identity = { 1, 0, 0, 0, 1, 0, 0, 0, 1 };
/* Omitted elements are zero, so this is twice the identity. */
static int diag[][3] = { { 2 }, { 0, 2 }, { 0, 0, 2 } };
typedef char assert_diag[sizeof diag == sizeof(mat3) ? 1 : -1];

/* out must not overlap a or b, since its cells are overwritten while the inputs are still being
   read. */
void mat_mul(int (*out)[3], const int (*a)[3], const int (*b)[3])
{
    int i, j, k;
    for (i = 0; i < 3; i++)
        for (j = 0; j < 3; j++) {
            out[i][j] = 0;
            for (k = 0; k < 3; k++) out[i][j] += a[i][k] * b[k][j];
        }
}

int mat_trace(mat3 m)
{
    return m[0][0] + m[1][1] + m[2][2];
}

/* Strings and unions of views. */
static const char *const weekdays[] = { "mon", "tue", "wed", "thu", "fri", "sat", "sun" };
static char banner[] = "kx" "tools";
typedef char assert_banner[sizeof banner == 8 ? 1 : -1];

union value {
    /* With a 4-byte long, h.lo of the seed below is 0x5678 on a little-endian target and 0x1234 on
       a big-endian one. */
    long l;
    unsigned char b[4];
    struct { unsigned short lo, hi; } h;
};
static union value seed = { 0x12345678L };

/* BLUE becomes 5 and COLOR_COUNT 6, which leaves null names at indexes 1 to 3. */
enum color { RED, GREEN = 4, BLUE, COLOR_COUNT };
static const char *color_names[COLOR_COUNT] = { "red", 0, 0, 0, "green", "blue" };

long checksum(const void *data, size_t n)
{
    const unsigned char *p = (const unsigned char *)data;
    long sum = seed.l;
    while (n--) sum = (sum << 1) ^ *p++;
    return sum;
}

int tables_main(void)
{
    struct ring r;
    mat3 out;
    const char *args[2];
    int total;
    r.head = r.tail = 0;
    ring_put(&r, (unsigned char)'x');
    mat_mul(out, (const int (*)[3])identity, (const int (*)[3])diag);
    args[0] = weekdays[1];
    args[1] = color_names[BLUE];
    /* echo counts 2 arguments, the ring returns 'x' (120 in ASCII) and the trace is 6, so total
       starts at 128. */
    total = dispatch("echo", 2, args) + ring_get(&r) + mat_trace(out);
    total += (int)checksum(banner, sizeof banner - 1) & 0xFF;
    return total + seed.h.lo + identity[2][2];
}
