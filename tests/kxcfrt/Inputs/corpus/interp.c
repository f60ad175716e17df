/* A small stack-machine interpreter with a recursive-descent expression
   compiler: source text -> byte code -> value. */
enum opcode { OP_PUSH, OP_LOAD, OP_STORE, OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_NEG, OP_JZ, OP_JMP, OP_HALT };

struct insn {
    enum opcode op;
    int arg;
};

struct machine {
    struct insn code[256];
    int ncode;
    long stack[64];
    int sp;
    /* One variable per letter a to z. evaluate does not clear them, so values carry over between
       expressions and the machine must start zeroed. */
    long vars[26];
    const char *src;
    int error;
};

static void emit(struct machine *m, enum opcode op, int arg)
{
    /* A full code array drops the instruction and sets error, which keeps run from executing the
       incomplete program. */
    if (m->ncode >= (int)(sizeof m->code / sizeof m->code[0])) {
        m->error = 1;
        return;
    }
    m->code[m->ncode].op = op;
    m->code[m->ncode].arg = arg;
    m->ncode++;
}

/* Skips blanks and returns the next character without consuming it; callers advance src
   themselves. */
static int peek(struct machine *m)
{
    while (*m->src == ' ')
        m->src++;
    return *m->src;
}

static void expr(struct machine *m);

static void primary(struct machine *m)
{
    int c = peek(m);
    if (c >= '0' && c <= '9') {
        int v = 0;
        while (*m->src >= '0' && *m->src <= '9')
            v = v * 10 + *m->src++ - '0';
        emit(m, OP_PUSH, v);
    } else if (c >= 'a' && c <= 'z') {
        m->src++;
        /* A letter followed by '=' is an assignment. The store pops the value and the load below
           pushes it again, so an assignment is itself a value and "a = b = 1" works. */
        if (peek(m) == '=') {
            m->src++;
            expr(m);
            emit(m, OP_STORE, c - 'a');
        }
        emit(m, OP_LOAD, c - 'a');
    } else if (c == '(') {
        m->src++;
        expr(m);
        if (peek(m) != ')')
            m->error = 1;
        else
            m->src++;
    } else if (c == '-') {
        m->src++;
        /* Recursing into primary makes the minus bind tighter than '*' and '/', and allows several
           in a row. */
        primary(m);
        emit(m, OP_NEG, 0);
    } else {
        m->error = 1;
    }
}

static void term(struct machine *m)
{
    primary(m);
    /* Emitting each operator right after its second operand makes equal operators group from the
       left. expr calls this for its operands, which gives '*' and '/' precedence over '+' and '-'. */
    for (;;) {
        int c = peek(m);
        if (c != '*' && c != '/')
            break;
        m->src++;
        primary(m);
        emit(m, c == '*' ? OP_MUL : OP_DIV, 0);
    }
}

static void expr(struct machine *m)
{
    term(m);
    while (peek(m) == '+' || peek(m) == '-') {
        int c = *m->src++;
        term(m);
        emit(m, c == '+' ? OP_ADD : OP_SUB, 0);
    }
}

typedef long (*binop)(long, long);
static long do_add(long a, long b) { return a + b; }
static long do_sub(long a, long b) { return a - b; }
static long do_mul(long a, long b) { return a * b; }
/* Division by zero yields 0 and does not set error. */
static long do_div(long a, long b) { return b ? a / b : 0; }

/* Indexed by opcode minus OP_ADD, so the order must match the four arithmetic opcodes in the enum. */
static const binop ops[] = { do_add, do_sub, do_mul, do_div };

long run(struct machine *m)
{
    int pc = 0;
    m->sp = 0;
    while (pc < m->ncode && !m->error) {
        struct insn *i = &m->code[pc++];
        switch (i->op) {
        case OP_PUSH:
            m->stack[m->sp++] = i->arg;
            break;
        case OP_LOAD:
            m->stack[m->sp++] = m->vars[i->arg];
            break;
        case OP_STORE:
            m->vars[i->arg] = m->stack[--m->sp];
            break;
        case OP_ADD: case OP_SUB: case OP_MUL: case OP_DIV: {
            /* The right operand was pushed last and so comes off first; swapping the pops would
               reverse '-' and '/'. */
            long b = m->stack[--m->sp];
            long a = m->stack[--m->sp];
            m->stack[m->sp++] = (*ops[i->op - OP_ADD])(a, b);
            break;
        }
        case OP_NEG:
            m->stack[m->sp - 1] = -m->stack[m->sp - 1];
            break;
        case OP_JZ:
            if (m->stack[--m->sp] == 0)
                pc = i->arg;
            break;
        case OP_JMP:
            pc = i->arg;
            break;
        case OP_HALT:
            return m->sp > 0 ? m->stack[m->sp - 1] : 0;
        default:
            m->error = 2;
        }
    }
    /* A failed program returns -1, which is also a valid result, so callers must look at error to
       tell them apart. */
    return m->error ? -1 : (m->sp ? m->stack[m->sp - 1] : 0);
}

long evaluate(struct machine *m, const char *text)
{
    m->src = text;
    m->ncode = 0;
    m->error = 0;
    expr(m);
    emit(m, OP_HALT, 0);
    return run(m);
}

int main(void)
{
    static struct machine m;
    /* Yields 42 and leaves it in x, so the next expression gives 21 + 1 = 22 and the sum is 64. */
    long r = evaluate(&m, "x = 6 * (3 + 4)");
    r += evaluate(&m, "x / 2 - -1");
    return (int)(r & 0x7F);
}
