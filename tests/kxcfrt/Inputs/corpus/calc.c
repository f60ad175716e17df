/* A tokenizer and a recursive-descent calculator with variables,
   comparison and logical operators, and error recovery through a status
   word instead of longjmp. */
#define MAX_TOKENS 128
#define MAX_NAME 16
#define MAX_VARS 32

enum tok_kind {
    T_END, T_NUM, T_NAME, T_PLUS, T_MINUS, T_STAR, T_SLASH, T_PERCENT,
    T_LPAREN, T_RPAREN, T_ASSIGN, T_LT, T_GT, T_LE, T_GE, T_EQ, T_NE,
    T_ANDAND, T_OROR, T_NOT, T_QUEST, T_COLON, T_COMMA, T_BAD
};

/* value has meaning for T_NUM and name for T_NAME; tokenize clears both for the other kinds. */
struct token {
    enum tok_kind kind;
    long value;
    char name[MAX_NAME];
};

struct variable {
    char name[MAX_NAME];
    long value;
    int used;
};

/* toks[pos] is the next token to read. The tokens are rebuilt for each evaluation, while vars and
   nvars carry over to later ones. */
struct calc {
    struct token toks[MAX_TOKENS];
    int ntok;
    int pos;
    struct variable vars[MAX_VARS];
    int nvars;
    int status;
    const char *errmsg;
};

static int is_digit(int c) { return c >= '0' && c <= '9'; }
static int is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
static int is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

/* Keeps the first error only. Parsing goes on after a failure, so later messages are mostly
   consequences and must not replace it. */
static void fail(struct calc *c, const char *msg)
{
    if (c->status == 0) {
        c->status = 1;
        c->errmsg = msg;
    }
}

static int digit_value(int ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    /* Larger than either 10 or 16, so a character that is no digit ends the loop in scan_number. */
    return 99;
}

/* Returns the position after the last digit taken. 0x10 gives 16 and 010 gives 8. A digit outside
   the base ends the number, so 08 splits into 0 and 8. */
static const char *scan_number(const char *p, long *out)
{
    long v = 0;
    int base = 10, d;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    while ((d = digit_value(*p)) < base) {
        v = v * base + d;
        ++p;
    }
    *out = v;
    return p;
}

/* Fills toks up to and including T_END and returns the count, or -1 when the array is full. */
static int tokenize(struct calc *c, const char *p)
{
    struct token *t;
    c->ntok = 0;
    for (;;) {
        while (is_space(*p))
            p++;
        /* Tested before T_END is stored, so 126 tokens plus the end fit. */
        if (c->ntok >= MAX_TOKENS - 1) {
            fail(c, "too many tokens");
            return -1;
        }
        t = &c->toks[c->ntok++];
        t->value = 0;
        t->name[0] = '\0';
        if (*p == '\0') {
            t->kind = T_END;
            break;
        }
        if (is_digit(*p)) {
            t->kind = T_NUM;
            p = scan_number(p, &t->value);
            continue;
        }
        if (is_alpha(*p)) {
            int n = 0;
            t->kind = T_NAME;
            while (is_alpha(*p) || is_digit(*p)) {
                /* Longer names are read to their end but cut to 15 characters, so names that share
                   their first 15 mean the same variable. */
                if (n < MAX_NAME - 1)
                    t->name[n++] = *p;
                p++;
            }
            t->name[n] = '\0';
            continue;
        }
        /* p already stands on the following character here, which the cases below test for
           two-character operators. */
        switch (*p++) {
        case '+': t->kind = T_PLUS; break;
        case '-': t->kind = T_MINUS; break;
        case '*': t->kind = T_STAR; break;
        case '/': t->kind = T_SLASH; break;
        case '%': t->kind = T_PERCENT; break;
        case '(': t->kind = T_LPAREN; break;
        case ')': t->kind = T_RPAREN; break;
        case '?': t->kind = T_QUEST; break;
        case ':': t->kind = T_COLON; break;
        case ',': t->kind = T_COMMA; break;
        case '<':
            if (*p == '=') { p++; t->kind = T_LE; } else t->kind = T_LT;
            break;
        case '>':
            if (*p == '=') { p++; t->kind = T_GE; } else t->kind = T_GT;
            break;
        case '=':
            if (*p == '=') { p++; t->kind = T_EQ; } else t->kind = T_ASSIGN;
            break;
        case '!':
            if (*p == '=') { p++; t->kind = T_NE; } else t->kind = T_NOT;
            break;
        case '&':
            /* A lone & records no error at this point; the parser takes T_BAD nowhere and fails
               there. */
            if (*p == '&') { p++; t->kind = T_ANDAND; } else t->kind = T_BAD;
            break;
        case '|':
            if (*p == '|') { p++; t->kind = T_OROR; } else t->kind = T_BAD;
            break;
        default:
            t->kind = T_BAD;
            fail(c, "bad character");
            break;
        }
    }
    return c->ntok;
}

static int str_eq(const char *a, const char *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    /* True only if both strings ended together; a prefix such as "ab" of "abc" differs. */
    return *a == *b;
}

/* Returns null if the name is unknown and create is 0, or if the table is full. The pointer stays
   good, as vars never moves and entries are not removed. */
static struct variable *lookup(struct calc *c, const char *name, int create)
{
    int i;
    for (i = 0; i < c->nvars; i++)
        if (str_eq(c->vars[i].name, name))
            return &c->vars[i];
    if (!create || c->nvars == MAX_VARS)
        return 0;
    {
        struct variable *v = &c->vars[c->nvars++];
        char *d = v->name;
        /* Copies without a length check: name must fit MAX_NAME, which tokenize ensures by cutting
           it. */
        while ((*d++ = *name++) != '\0')
            ;
        v->value = 0;
        v->used = 0;
        return v;
    }
}

static enum tok_kind peek(const struct calc *c) { return c->toks[c->pos].kind; }
static struct token *next(struct calc *c) { return &c->toks[c->pos++]; }

/* Moves on only if the next token is k, so callers can probe for optional tokens. */
static int accept(struct calc *c, enum tok_kind k)
{
    if (peek(c) == k) {
        c->pos++;
        return 1;
    }
    return 0;
}

/* Declared early because primary calls back into expression for parentheses and assignments. */
static long expression(struct calc *c);

static long primary(struct calc *c)
{
    struct token *t = next(c);
    struct variable *v;
    long r;
    switch (t->kind) {
    case T_NUM:
        return t->value;
    case T_NAME:
        if (accept(c, T_ASSIGN)) {
            r = expression(c);
            v = lookup(c, t->name, 1);
            if (v == 0) {
                fail(c, "too many variables");
                return 0;
            }
            return v->value = r;
        }
        v = lookup(c, t->name, 0);
        if (!v) {
            fail(c, "unknown variable");
            return 0;
        }
        /* Counts reads; assigning leaves it alone. */
        v->used++;
        return v->value;
    case T_LPAREN:
        r = expression(c);
        if (!accept(c, T_RPAREN))
            fail(c, "missing )");
        return r;
    case T_MINUS:
        /* Recurses into primary, not expression, so a sign binds tighter than the binary
           operators: -7 % 3 is (-7) % 3. */
        return -primary(c);
    case T_PLUS:
        return primary(c);
    case T_NOT:
        return !primary(c);
    default:
        fail(c, "syntax error");
        return 0;
    }
}

/* Works from left to right, so 8 / 4 / 2 is 1. A zero divisor records the error and keeps l, which
   avoids the undefined division while the rest is still parsed. */
static long term(struct calc *c)
{
    long l = primary(c), r;
    for (;;) {
        enum tok_kind k = peek(c);
        if (k != T_STAR && k != T_SLASH && k != T_PERCENT)
            return l;
        c->pos++;
        r = primary(c);
        if (k == T_STAR)
            l *= r;
        else if (r == 0)
            fail(c, "division by zero");
        else
            l = k == T_SLASH ? l / r : l % r;
    }
}

static long sum(struct calc *c)
{
    long l = term(c);
    while (peek(c) == T_PLUS || peek(c) == T_MINUS)
        l = next(c)->kind == T_PLUS ? l + term(c) : l - term(c);
    return l;
}

/* The six comparisons share one level and chain from the left: 3 > 2 > 1 becomes 1 > 1, which is
   0. The operator is stepped over before sum reads its right side. */
static long relation(struct calc *c)
{
    long l = sum(c);
    for (;;) {
        switch (peek(c)) {
        case T_LT: c->pos++; l = l < sum(c); break;
        case T_GT: c->pos++; l = l > sum(c); break;
        case T_LE: c->pos++; l = l <= sum(c); break;
        case T_GE: c->pos++; l = l >= sum(c); break;
        case T_EQ: c->pos++; l = l == sum(c); break;
        case T_NE: c->pos++; l = l != sum(c); break;
        default: return l;
        }
    }
}

static long logical_and(struct calc *c)
{
    long l = relation(c);
    while (accept(c, T_ANDAND)) {
        /* Parsed into r first: inside l && relation(c), C would skip the call when l is 0 and
           leave the operand's tokens unread. So 0 && 1 / 0 still reports the division. */
        long r = relation(c);
        l = l && r;
    }
    return l;
}

static long logical_or(struct calc *c)
{
    long l = logical_and(c);
    while (accept(c, T_OROR)) {
        /* Read before the || for the same reason as in logical_and. */
        long r = logical_and(c);
        l = l || r;
    }
    return l;
}

/* Both arms are evaluated whatever cond is, so an assignment or error in the arm not chosen still
   takes effect. The last arm recurses into conditional, which groups a ? b : c ? d : e to the
   right. */
static long conditional(struct calc *c)
{
    long cond = logical_or(c), a, b;
    if (!accept(c, T_QUEST))
        return cond;
    a = expression(c);
    if (!accept(c, T_COLON))
        fail(c, "missing :");
    b = conditional(c);
    return cond ? a : b;
}

/* Comma operands are evaluated in order and the last one gives the value. */
static long expression(struct calc *c)
{
    long v = conditional(c);
    while (accept(c, T_COMMA))
        v = conditional(c);
    return v;
}

/* Resets the error state and position but keeps the variables, so the caller must start with nvars
   at 0. ok must not be null; the result is 0 on failure, which only ok tells apart from a real 0. */
long calc_eval(struct calc *c, const char *text, int *ok)
{
    long v = 0;
    c->status = 0;
    c->errmsg = 0;
    c->pos = 0;
    if (tokenize(c, text) > 0 && c->status == 0) {
        v = expression(c);
        /* An expression can end before the text does: 1 2 leaves a token over and fails. */
        if (peek(c) != T_END)
            fail(c, "trailing input");
    }
    *ok = c->status == 0;
    return *ok ? v : 0;
}

/* Static storage starts as zeros, which gives the empty variable table that calc_eval relies on. */
static struct calc the_calc;

/* Returns the number of failed cases. They share the_calc, so their order matters: later lines use
   variables named in an earlier one. */
int calc_selftest(void)
{
    static const struct { const char *text; long want; } cases[] = {
        { "1 + 2 * 3", 7 },
        { "(1 + 2) * 3", 9 },
        { "x = 0x10, y = 010, x + y", 24 },
        { "x > y ? x - y : y - x", 8 },
        { "!(x == 16) || y != 8", 0 },
        { "-7 % 3 + 10 / 3", 2 }
    };
    int i, ok, bad = 0;
    for (i = 0; i < (int)(sizeof cases / sizeof cases[0]); i++) {
        long got = calc_eval(&the_calc, cases[i].text, &ok);
        if (!ok || got != cases[i].want)
            bad++;
    }
    (void)calc_eval(&the_calc, "1 / 0", &ok);
    /* Division by zero has to be reported, so success counts as a failure here. */
    if (ok)
        bad++;
    return bad;
}
