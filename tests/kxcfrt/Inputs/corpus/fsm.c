/* Event-driven state machines: a door controller with a transition table
   of guard and action functions, a line-protocol parser written with
   goto, and a debounce filter keeping its state in static locals. */
enum door_state { DS_CLOSED, DS_OPENING, DS_OPEN, DS_CLOSING, DS_LOCKED, DS_COUNT };
enum door_event { EV_BUTTON, EV_LIMIT_OPEN, EV_LIMIT_CLOSED, EV_OBSTACLE, EV_LOCK,
                  EV_UNLOCK, EV_TIMEOUT, EV_COUNT };

struct door;
/* A guard only reads the door and can veto a row; changes belong in the action. */
typedef int (*guard_fn)(const struct door *);
typedef void (*action_fn)(struct door *);

struct door {
    enum door_state state;
    int motor;              /* -1 closing, 0 stopped, 1 opening */
    /* Ticks spent in DS_OPEN since motor_stop last cleared it. */
    unsigned open_ticks;
    unsigned obstacles;
    int locked_by_key;
    unsigned transitions;
};

struct transition {
    enum door_state from;
    enum door_event event;
    guard_fn guard;
    action_fn action;
    enum door_state to;
};

/* From the third counted obstacle on, an open door refuses both the button and the timeout. Only
   unlock resets the count. */
static int not_obstructed(const struct door *d) { return d->obstacles < 3; }
static int by_key(const struct door *d) { return d->locked_by_key; }
static void motor_open(struct door *d) { d->motor = 1; }
static void motor_close(struct door *d) { d->motor = -1; }
/* Clearing the ticks here makes each stay in DS_OPEN start its timeout from zero. */
static void motor_stop(struct door *d) { d->motor = 0; d->open_ticks = 0; }
static void count_obstacle(struct door *d) { d->obstacles++; d->motor = 1; }
static void lock(struct door *d) { d->locked_by_key = 1; }
static void unlock(struct door *d) { d->locked_by_key = 0; d->obstacles = 0; }

/* Rows are tried from top to bottom and the first match whose guard agrees wins. A null guard
   always agrees, and a state and event pair without a row is ignored. */
static const struct transition door_table[] = {
    { DS_CLOSED,  EV_BUTTON,       0,              motor_open,     DS_OPENING },
    { DS_CLOSED,  EV_LOCK,         0,              lock,           DS_LOCKED },
    { DS_OPENING, EV_LIMIT_OPEN,   0,              motor_stop,     DS_OPEN },
    { DS_OPENING, EV_BUTTON,       0,              motor_close,    DS_CLOSING },
    { DS_OPEN,    EV_BUTTON,       not_obstructed, motor_close,    DS_CLOSING },
    { DS_OPEN,    EV_TIMEOUT,      not_obstructed, motor_close,    DS_CLOSING },
    { DS_CLOSING, EV_LIMIT_CLOSED, 0,              motor_stop,     DS_CLOSED },
    { DS_CLOSING, EV_OBSTACLE,     0,              count_obstacle, DS_OPENING },
    { DS_CLOSING, EV_BUTTON,       0,              motor_open,     DS_OPENING },
    { DS_LOCKED,  EV_UNLOCK,       by_key,         unlock,         DS_CLOSED }
};

#define N_TRANSITIONS (sizeof door_table / sizeof door_table[0])

/* Returns 1 if a transition was taken, or 0 with the door unchanged. */
int door_dispatch(struct door *d, enum door_event ev)
{
    const struct transition *t;
    for (t = door_table; t < door_table + N_TRANSITIONS; t++) {
        if (t->from != d->state || t->event != ev)
            continue;
        /* A refusal only skips this row, so a later row for the same pair could still apply. */
        if (t->guard && !t->guard(d))
            continue;
        /* The action runs before the state changes, so it still sees the old state. */
        if (t->action)
            t->action(d);
        d->state = t->to;
        d->transitions++;
        return 1;
    }
    return 0;
}

/* Per-state tick handlers, indexed by state. */
static void tick_none(struct door *d) { (void)d; }
static void tick_open(struct door *d)
{
    /* The timeout fires on the 50th tick. If the guard refuses it, the count keeps growing and the
       event is sent again on every later tick. */
    if (++d->open_ticks >= 50)
        (void)door_dispatch(d, EV_TIMEOUT);
}

/* The order must follow enum door_state; the third slot belongs to DS_OPEN. A new state needs an
   entry here too, or its handler would be null. */
static void (*const tick_handlers[DS_COUNT])(struct door *) = {
    tick_none, tick_none, tick_open, tick_none, tick_none
};

void door_tick(struct door *d) { tick_handlers[d->state](d); }

/* A parser for lines "KEY=VALUE;" with optional spaces, using goto between
   its states; returns the number of pairs, or -(position + 1) on error. */
struct pair { char key[8]; long value; };

int parse_pairs(const char *s, struct pair *out, int max)
{
    int n = 0, k = 0, neg;
    const char *start = s;
    long v;

skip_space:
    while (*s == ' ')
        s++;
    if (*s == '\0')
        goto done;
    /* Tested only when another pair begins, so exactly max pairs are accepted, even with a closing
       ';'. */
    if (n == max)
        goto error;
    k = 0;
key:
    if ((*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z')) {
        /* Keeps seven letters and leaves room for the terminator; further letters are consumed but
           dropped. */
        if (k < 7)
            out[n].key[k++] = *s;
        s++;
        goto key;
    }
    out[n].key[k] = '\0';
    if (k == 0 || *s != '=')
        goto error;
    s++;
    neg = 0;
    v = 0;
    if (*s == '-') {
        neg = 1;
        s++;
    }
    /* At least one digit must follow the '=' or the minus sign. */
    if (*s < '0' || *s > '9')
        goto error;
    while (*s >= '0' && *s <= '9')
        v = v * 10 + (*s++ - '0');
    /* n grows only once the number has been read, so a pair that fails earlier is not counted,
       though its key may already be in out[n]. */
    out[n++].value = neg ? -v : v;
    while (*s == ' ')
        s++;
    if (*s == ';') {
        s++;
        goto skip_space;
    }
    if (*s == '\0')
        goto done;
error:
    /* The extra 1 keeps an error at position 0 apart from a result of zero pairs. In "a=1;=2" the
       empty key is found at position 4, giving -5. */
    return -(int)(s - start) - 1;
done:
    return n;
}

/* Debounces a raw input sampled every tick: the output changes only after
   the input has been stable for COUNT ticks. */
int debounce(int raw, int count)
{
    /* The state is shared by all callers, so the function can follow only one input. */
    static int stable, candidate, ticks;
    if (raw != candidate) {
        candidate = raw;
        /* The sample that brings the change is not counted itself. With count 3 and a change at
           sample 2, ticks reaches 3 and the output follows at sample 5. */
        ticks = 0;
    } else if (ticks < count && ++ticks == count) {
        stable = candidate;
    }
    return stable;
}

/* Traffic light: each phase names its duration and its successor. */
struct phase { const char *name; unsigned duration; int next; unsigned char lamps; };

static const struct phase phases[] = {
    { "red",        30, 1, 0x4 },
    { "red-amber",   3, 2, 0x6 },
    { "green",      25, 3, 0x1 },
    { "amber",       4, 0, 0x2 }
};

unsigned char traffic_lamps(unsigned long t)
{
    static unsigned long cycle;
    unsigned long at;
    int p;
    /* Zero means not yet summed; the first call adds up the durations to 62. */
    if (cycle == 0) {
        int i;
        for (i = 0; i < (int)(sizeof phases / sizeof phases[0]); i++)
            cycle += phases[i].duration;
    }
    at = t % cycle;
    /* at is below the full cycle, so the walk stops within one round. For t = 61 it drops to 31,
       28 and 3, which lies inside the 4 of amber. The next links must visit every phase once. */
    for (p = 0; at >= phases[p].duration; p = phases[p].next)
        at -= phases[p].duration;
    return phases[p].lamps;
}

int fsm_selftest(void)
{
    struct door d = { DS_CLOSED, 0, 0, 0, 0, 0 };
    struct pair pairs[4];
    int bad = 0, i, out = 0;
    /* Opens the door, starts closing, meets an obstacle and opens again, which ends in DS_OPEN
       with one obstacle. */
    static const enum door_event script[] = {
        EV_BUTTON, EV_LIMIT_OPEN, EV_BUTTON, EV_OBSTACLE, EV_LIMIT_OPEN
    };
    for (i = 0; i < (int)(sizeof script / sizeof script[0]); i++)
        bad += !door_dispatch(&d, script[i]);
    bad += d.state != DS_OPEN || d.obstacles != 1;
    /* Exactly enough ticks for the timeout to start closing. */
    for (i = 0; i < 50; i++)
        door_tick(&d);
    bad += d.state != DS_CLOSING;
    bad += door_dispatch(&d, EV_UNLOCK);
    bad += parse_pairs("a=1; Bc=-20 ;x=3", pairs, 4) != 3 || pairs[1].value != -20;
    bad += parse_pairs("a=1;=2", pairs, 4) != -5;
    for (i = 0; i < 10; i++)
        out = debounce(i >= 2, 3);
    bad += out != 1;
    bad += traffic_lamps(0) != 0x4 || traffic_lamps(31) != 0x6 || traffic_lamps(61) != 0x2;
    return bad;
}
