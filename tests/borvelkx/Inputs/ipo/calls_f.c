/* The callees: each changes, behind the caller's back, something the
 * caller goes on reading after the call. */
int g_direct;
int g_pointer;
int g_stored;
int *g_where = &g_stored;
static int hidden;
static int *hidden_at = &hidden;
volatile int g_volatile;
int g_depth;

void bump(void) { g_direct += 2; }

static void bump_pointer(void) { g_pointer += 5; }
void (*g_fn)(void) = bump_pointer;

int counter(void)
{
    static int n;
    return ++n;
}

void set_through(int *p) { *p += 9; }

void through_stored(void) { *g_where += 3; }

void poke_hidden(void) { *hidden_at += 4; }
int hidden_value(void) { return hidden; }

void tick_volatile(void) { g_volatile = g_volatile + 1; }

void recurse(int n)
{
    ++g_depth;
    if (n > 0)
        recurse(n - 1);
}

struct pack {
    int v[6];
};

int change_copy(struct pack p)
{
    p.v[2] += 100;
    return p.v[2];
}

/* a structure ahead of a number: the arguments' places are not known */
int pack_and_number(struct pack p, int k) { return p.v[1] * k; }


/* Bodies that reach memory only by names: what they leave alone or only
 * read is known. */
int g_kept, g_seen, g_far, g_chain, g_mutual;

void leave_alone(void) { g_far = g_far * 3 + 1; }

int read_seen(void) { return g_seen + 1; }

static void chain_inner(void) { g_chain += 5; }
void chain_outer(void) { chain_inner(); }

int mutual_a(int n);
int mutual_b(int n)
{
    g_mutual += 1;
    return n > 0 ? mutual_a(n - 1) : 0;
}
int mutual_a(int n) { return n > 0 ? mutual_b(n - 1) : 0; }

/* Bodies that reach the caller's statics and locals through addresses it
 * handed out. */
extern int *g_at_init;
int *g_held;

void poke_at_init(void) { *g_at_init += 5; }
void hold(int *p) { g_held = p; }
void poke_held(void) { *g_held += 3; }

/* a static of this unit with the name of one of the caller's */
static int own;
void bump_far_own(void) { own += 11; }

int again(int n);
int bounce(int n) { return n > 0 ? again(n - 1) : 0; }

/* Bodies that write a global: always or on some paths, reading it first or
 * only after the write. */
int g_put, g_maybe, g_incr, g_first;

void put(void) { g_put = 4; }
void maybe_put(int c)
{
    if (c)
        g_maybe = 4;
}
void incr(void) { g_incr = g_incr + 1; }
void write_then_read(void)
{
    g_first = 3;
    g_far = g_first + g_far;
}
