/* An open-addressing hash table of string keys, a state machine over a
   byte stream and a few matrix routines. */
#define TABLE_BITS 6
#define TABLE_SIZE (1 << TABLE_BITS)
#define EMPTY ((const char *)0)

typedef unsigned long hash_t;

struct slot {
    /* The caller's pointer is kept, not a copy, so the string must outlive the table and stay
       unchanged. */
    const char *key;
    long value;
};

static struct slot table[TABLE_SIZE];
static int used_slots;

static hash_t hash_str(const char *s)
{
    hash_t h = 5381;
    int c;
    /* The cast makes bytes above 127 hash alike whether char is signed or not. */
    while ((c = (unsigned char)*s++) != 0)
        h = ((h << 5) + h) ^ (hash_t)c;
    return h;
}

static int same(const char *a, const char *b)
{
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

/* Returns 1 for a new key, 0 for a replaced value and -1 when the table is full and lacks the key. */
int table_put(const char *key, long value)
{
    hash_t h = hash_str(key) & (TABLE_SIZE - 1);
    unsigned probes;
    /* Probes neighbouring slots and wraps at the end; the mask needs a power-of-two size. As no
       slot is ever emptied, the first empty one proves that the key is absent. */
    for (probes = 0; probes < TABLE_SIZE; probes++, h = (h + 1) & (TABLE_SIZE - 1)) {
        struct slot *s = &table[h];
        if (s->key == EMPTY) {
            s->key = key;
            s->value = value;
            used_slots++;
            return 1;
        }
        if (same(s->key, key)) {
            s->value = value;
            return 0;
        }
    }
    return -1;
}

long *table_get(const char *key)
{
    hash_t h = hash_str(key) & (TABLE_SIZE - 1);
    unsigned probes = 0;
    /* The probe count ends the search in a full table, where no empty slot would stop it. */
    while (table[h].key != EMPTY && probes++ < TABLE_SIZE) {
        if (same(table[h].key, key))
            return &table[h].value;
        h = (h + 1) % TABLE_SIZE;
    }
    return (long *)0;
}

enum lex_state { S_START, S_NUMBER, S_WORD, S_SPACE, S_ERROR, S_COUNT };

struct counts {
    int numbers, words, errors;
};

static enum lex_state classify(int c)
{
    if (c >= '0' && c <= '9')
        return S_NUMBER;
    /* Setting bit 0x20 folds upper case to lower case, so one range test covers both. */
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return S_WORD;
    if (c == ' ' || c == '\n')
        return S_SPACE;
    return S_ERROR;
}

void scan(const char *p, struct counts *out)
{
    enum lex_state st = S_START, next;
    out->numbers = out->words = out->errors = 0;
    for (; *p; p++) {
        next = classify(*p);
        /* Characters of the same class continue a run, and runs are counted only where they start. */
        if (next == st)
            continue;
        switch (next) {
        case S_NUMBER:
            if (st != S_WORD)
                out->numbers++;
            else
                next = S_WORD;
            break;
        case S_WORD:
            out->words++;
            break;
        case S_ERROR:
            out->errors++;
            /* fall through */
        case S_SPACE:
        case S_START:
        case S_COUNT:
            break;
        }
        st = next;
    }
}

#define N 3
typedef double matrix[N][N];

/* r must not overlap a or b, since its elements are written while both are still being read. */
void mat_mul(matrix r, const double (*a)[N], const double (*b)[N])
{
    int i, j, k;
    for (i = 0; i < N; i++)
        for (j = 0; j < N; j++) {
            double s = 0.0;
            for (k = 0; k < N; k++)
                s += a[i][k] * b[k][j];
            r[i][j] = s;
        }
}

double trace(const double (*m)[N])
{
    double t = 0;
    int i = N;
    /* Tests i before decrementing it, so the body sees 2, 1, 0. */
    while (i--)
        t += m[i][i];
    return t;
}

int main(void)
{
    static matrix a = { { 1, 0, 0 }, { 0, 2.5, 0 }, { 0, 0, -1e-3 } }, r;
    struct counts c;
    long *v;
    table_put("alpha", 1L);
    table_put("beta", 2L);
    table_put("alpha", 3L);
    v = table_get("alpha");
    scan("abc 123 x9 ?? 42\n", &c);
    mat_mul(r, (const double (*)[N])a, (const double (*)[N])a);
    /* Adds 3 for the overwritten "alpha", 2 slots, 2 numbers, 2 words, 1 error and 7 from the
       trace of 7.250001, giving 17. */
    return (int)(v ? *v : 0) + used_slots + c.numbers + c.words + c.errors + (int)trace((const double (*)[N])r);
}
