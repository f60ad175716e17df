/* The run time of programs compiled with edge counters, on the simulator.
 *
 * Every instrumented function registers its counter table on entry (once: the
 * table's pointer object keeps its address from then on), counts its edges
 * through that pointer, and the program, before it ends, writes one record
 * per registered table to the profile information file named at
 * registration, through the low-level interface (open, write, close).
 *
 * A counter table, as the compiler lays it out in the target's own byte
 * order: at 0 the counter count K, at 4 the length of the function name, at
 * 8 that of the unit name, at 12 H, the offset of the first counter; the two
 * names NUL-terminated from 16; then K counters of 16 bytes from H: the count
 * (a double), the source and the target block numbers (ints).
 *
 * Compiled without counters of its own. */

extern int open(const char *path, int flags, int mode);
extern int write(int fd, const void *buffer, unsigned int count);
extern int close(int fd);

/* write, create, truncate */
#define PROFILE_OPEN_FLAGS (1 | 0x100 | 0x200)
#define MAX_TABLES 512

struct counter {
    double count;
    int source;
    int target;
};

static char *tables[MAX_TABLES];
static int table_count;
static const char *profile_name;

static int word(const char *table, int offset) { return *(const int *)(table + offset); }

void __add_new_counter_to_list(char **pointer, char *table, const char *file_name, const char *phase_name)
{
    (void)phase_name;
    if (*pointer)
        return;
    *pointer = table;
    if (!profile_name)
        profile_name = file_name;
    /* a table past the last place is counted but not reported */
    if (table_count < MAX_TABLES)
        tables[table_count++] = table;
}

void __BB_exec_countup(char *table, int offset)
{
    if (table)
        ((struct counter *)(table + offset))->count += 1.0;
}

/* The output goes through a buffer, written when full and at the end. */
static char buffer[256];
static int used;
static int out_fd;

static void flush(void)
{
    if (used > 0)
        write(out_fd, buffer, (unsigned int)used);
    used = 0;
}

static void put_text(const char *s, int n)
{
    int i;
    for (i = 0; i < n; i++) {
        if (used == (int)sizeof buffer)
            flush();
        buffer[used++] = s[i];
    }
}

static void put_string(const char *s)
{
    int n = 0;
    while (s[n])
        n++;
    put_text(s, n);
}

static void put_unsigned(unsigned long v)
{
    char digits[12];
    int n = 0;
    do {
        digits[sizeof digits - 1 - n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v);
    put_text(digits + sizeof digits - n, n);
}

static void put_record(const char *table)
{
    const int k = word(table, 0), function_length = word(table, 4), unit_length = word(table, 8);
    const int first = word(table, 12);
    const char *function_name = table + 16;
    const char *unit_name = function_name + ((function_length + 1 + 7) & ~7);
    int i;
    put_string(": Count Point Number : ");
    put_unsigned((unsigned long)k);
    put_string("\n: Source File Name Length : ");
    put_unsigned((unsigned long)unit_length);
    put_string("\n: Function Name Length : ");
    put_unsigned((unsigned long)function_length);
    put_string("\n: Source File Name : ");
    put_text(unit_name, unit_length);
    put_string("\n: Function Name : ");
    put_text(function_name, function_length);
    put_string("\n");
    for (i = 0; i < k; i++) {
        const struct counter *c = (const struct counter *)(table + first + 16 * i);
        /* counts are whole: at most 2^32 - 1 of them in a record */
        put_unsigned(c->count >= 4294967295.0 ? 4294967295UL : (unsigned long)c->count);
        put_string(" ");
        put_unsigned((unsigned long)c->source);
        put_string(" ");
        put_unsigned((unsigned long)c->target);
        put_string("\n");
    }
}

void __print_result_func(void)
{
    int i;
    if (!table_count)
        return;
    out_fd = open(profile_name && *profile_name ? profile_name : "profile", PROFILE_OPEN_FLAGS, 0644);
    if (out_fd < 0)
        return;
    used = 0;
    for (i = 0; i < table_count; i++)
        put_record(tables[i]);
    flush();
    close(out_fd);
}

/* The same records, also when the program ends more than once. */
void __print_incremental_result_func(void) { __print_result_func(); }
