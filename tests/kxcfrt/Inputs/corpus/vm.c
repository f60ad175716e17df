/* A small byte-code virtual machine: instructions are packed into 32-bit
   words, decoded with shifts and masks, and dispatched through a table of
   handler functions.  A tiny assembler fills the code store. */
typedef unsigned long word_t;
typedef long sword_t;
typedef unsigned char byte_t;

#define OPC_SHIFT 24
#define REG_A_SHIFT 20
#define REG_B_SHIFT 16
#define IMM_MASK 0xFFFFUL
#define NREGS 16
#define STACK_WORDS 64
#define CODE_WORDS 256

/* Only the immediate is masked, so op must fit 8 bits and a and b 4 bits each, or they spill into
   the next field. VM_ADD with registers 2 and 3 packs to 0x03230000. */
#define ENCODE(op, a, b, imm) \
    (((word_t)(op) << OPC_SHIFT) | ((word_t)(a) << REG_A_SHIFT) | \
     ((word_t)(b) << REG_B_SHIFT) | ((word_t)(imm) & IMM_MASK))
#define OPCODE(w) ((int)(((w) >> OPC_SHIFT) & 0xFF))
#define REG_A(w) ((int)(((w) >> REG_A_SHIFT) & 0xF))
#define REG_B(w) ((int)(((w) >> REG_B_SHIFT) & 0xF))
/* The cast through short extends the sign: 0xFFFF reads as -1, and immediates span -32768 to
   32767. */
#define IMM(w) ((sword_t)(short)((w) & IMM_MASK))

/* The values index handlers and op_names, so all three lists must keep the same order. */
enum vm_op {
    VM_NOP, VM_LDI, VM_MOV, VM_ADD, VM_SUB, VM_MUL, VM_AND, VM_OR, VM_XOR,
    VM_SHL, VM_SHR, VM_PUSH, VM_POP, VM_JMP, VM_JZ, VM_JNZ, VM_CALL, VM_RET,
    VM_LOAD, VM_STORE, VM_HALT, VM_NUM_OPS
};

enum vm_state { VS_RUNNING, VS_HALTED, VS_FAULT };

struct vm;
typedef void (*handler_t)(struct vm *, word_t);

/* pc is the index of the next instruction and sp the number of stack words in use. Pushed values
   and return addresses share the one stack. */
struct vm {
    word_t code[CODE_WORDS];
    sword_t regs[NREGS];
    sword_t stack[STACK_WORDS];
    sword_t memory[128];
    unsigned pc;
    unsigned sp;
    enum vm_state state;
    unsigned long steps;
    const char *fault;
};

/* Only records the fault; the calling handler must still return without doing its work. The text
   is kept by pointer, so it must outlive the machine's use of it. */
static void vm_fault(struct vm *m, const char *why)
{
    m->state = VS_FAULT;
    m->fault = why;
}

static void op_nop(struct vm *m, word_t w) { (void)m; (void)w; }
static void op_ldi(struct vm *m, word_t w) { m->regs[REG_A(w)] = IMM(w); }
static void op_mov(struct vm *m, word_t w) { m->regs[REG_A(w)] = m->regs[REG_B(w)]; }
static void op_add(struct vm *m, word_t w) { m->regs[REG_A(w)] += m->regs[REG_B(w)]; }
static void op_sub(struct vm *m, word_t w) { m->regs[REG_A(w)] -= m->regs[REG_B(w)]; }
static void op_mul(struct vm *m, word_t w) { m->regs[REG_A(w)] *= m->regs[REG_B(w)]; }
static void op_and(struct vm *m, word_t w) { m->regs[REG_A(w)] &= m->regs[REG_B(w)]; }
static void op_or(struct vm *m, word_t w) { m->regs[REG_A(w)] |= m->regs[REG_B(w)]; }
static void op_xor(struct vm *m, word_t w) { m->regs[REG_A(w)] ^= m->regs[REG_B(w)]; }

static void op_shl(struct vm *m, word_t w)
{
    sword_t *r = &m->regs[REG_A(w)];
    *r = (sword_t)((word_t)*r << (IMM(w) & 31));
}

/* Shifting as unsigned brings in zeros from the left even for negative values, and the mask keeps
   the count within 0 to 31. */
static void op_shr(struct vm *m, word_t w)
{
    sword_t *r = &m->regs[REG_A(w)];
    *r = (sword_t)((word_t)*r >> (IMM(w) & 31));
}

static void op_push(struct vm *m, word_t w)
{
    if (m->sp >= STACK_WORDS) {
        vm_fault(m, "stack overflow");
        return;
    }
    m->stack[m->sp++] = m->regs[REG_A(w)];
}

static void op_pop(struct vm *m, word_t w)
{
    if (m->sp == 0) {
        vm_fault(m, "stack underflow");
        return;
    }
    m->regs[REG_A(w)] = m->stack[--m->sp];
}

/* A bad target faults and leaves pc on the instruction after the jump. */
static void jump_to(struct vm *m, sword_t target)
{
    if (target < 0 || target >= CODE_WORDS)
        vm_fault(m, "jump out of code");
    else
        m->pc = (unsigned)target;
}

static void op_jmp(struct vm *m, word_t w) { jump_to(m, IMM(w)); }
/* When the branch is not taken nothing needs doing, as vm_step has already moved pc on. */
static void op_jz(struct vm *m, word_t w) { if (m->regs[REG_A(w)] == 0) jump_to(m, IMM(w)); }
static void op_jnz(struct vm *m, word_t w) { if (m->regs[REG_A(w)] != 0) jump_to(m, IMM(w)); }

static void op_call(struct vm *m, word_t w)
{
    if (m->sp >= STACK_WORDS) {
        vm_fault(m, "call depth");
        return;
    }
    /* pc already points past the call, so it is the return address. It is pushed before the target
       is checked and stays on the stack if the jump faults. */
    m->stack[m->sp++] = (sword_t)m->pc;
    jump_to(m, IMM(w));
}

static void op_ret(struct vm *m, word_t w)
{
    (void)w;
    /* A return with an empty stack ends the program. Otherwise the popped word goes into pc
       unchecked here, and vm_step tests its range before the next fetch. */
    if (m->sp == 0)
        m->state = VS_HALTED;
    else
        m->pc = (unsigned)m->stack[--m->sp];
}

/* Adds the signed immediate to register B and accepts cells 0 to 127. A null result means the
   fault is already recorded, so callers just skip the access. */
static sword_t *mem_cell(struct vm *m, word_t w)
{
    sword_t addr = m->regs[REG_B(w)] + IMM(w);
    if (addr < 0 || addr >= (sword_t)(sizeof m->memory / sizeof *m->memory)) {
        vm_fault(m, "bad address");
        return 0;
    }
    return m->memory + addr;
}

static void op_load(struct vm *m, word_t w)
{
    sword_t *p = mem_cell(m, w);
    if (p)
        m->regs[REG_A(w)] = *p;
}

static void op_store(struct vm *m, word_t w)
{
    sword_t *p;
    if ((p = mem_cell(m, w)) != 0)
        *p = m->regs[REG_A(w)];
}

static void op_halt(struct vm *m, word_t w) { (void)w; m->state = VS_HALTED; }

static const handler_t handlers[VM_NUM_OPS] = {
    op_nop, op_ldi, op_mov, op_add, op_sub, op_mul, op_and, op_or, op_xor,
    op_shl, op_shr, op_push, op_pop, op_jmp, op_jz, op_jnz, op_call, op_ret,
    op_load, op_store, op_halt
};

static const char *const op_names[VM_NUM_OPS] = {
    "nop", "ldi", "mov", "add", "sub", "mul", "and", "or", "xor",
    "shl", "shr", "push", "pop", "jmp", "jz", "jnz", "call", "ret",
    "load", "store", "halt"
};

/* Zeroed code words decode as VM_NOP, so a machine run without a program steps through all 256
   words and then faults on pc. */
void vm_reset(struct vm *m)
{
    byte_t *p = (byte_t *)m;
    unsigned long n = sizeof *m;
    while (n--)
        *p++ = 0;
    m->state = VS_RUNNING;
}

/* Returns 1 while the machine can go on. An instruction that halts or faults in its handler still
   counts in steps; a bad pc or opcode does not. */
int vm_step(struct vm *m)
{
    word_t w;
    int op;
    if (m->state != VS_RUNNING)
        return 0;
    if (m->pc >= CODE_WORDS) {
        vm_fault(m, "pc out of code");
        return 0;
    }
    /* pc must advance before the handler runs, since jumps overwrite it and calls save it. */
    w = m->code[m->pc++];
    op = OPCODE(w);
    if (op >= VM_NUM_OPS) {
        vm_fault(m, "bad opcode");
        return 0;
    }
    (*handlers[op])(m, w);
    m->steps++;
    return m->state == VS_RUNNING;
}

/* Returns the steps since the last reset, not just those of this run. A limit of 0 executes
   nothing, and the state stays VS_RUNNING if the limit runs out first. */
unsigned long vm_run(struct vm *m, unsigned long limit)
{
    while (limit-- && vm_step(m))
        ;
    return m->steps;
}

/* Assembler: one instruction per call, labels resolved in a second pass. */
struct fixup { unsigned at; int label; };

/* here is the next code word to fill. A label holds its word index, or -1 until it is placed, and
   fix lists the branches waiting for their targets. */
struct assembler {
    struct vm *m;
    unsigned here;
    int labels[16];
    struct fixup fix[32];
    int nfix;
};

static void as_emit(struct assembler *as, int op, int a, int b, int imm)
{
    as->m->code[as->here++] = ENCODE(op, a, b, imm);
}

static void as_label(struct assembler *as, int l) { as->labels[l] = (int)as->here; }

/* The position is noted before as_emit advances here; the immediate stays 0 until as_finish
   patches it. */
static void as_branch(struct assembler *as, int op, int a, int label)
{
    as->fix[as->nfix].at = as->here;
    as->fix[as->nfix].label = label;
    as->nfix++;
    as_emit(as, op, a, 0, 0);
}

/* Patches only the immediate fields, once all labels are placed, which is what lets branches refer
   forward. Returns the number of branches whose label was never placed. */
static int as_finish(struct assembler *as)
{
    int i, bad = 0;
    for (i = 0; i < as->nfix; i++) {
        int target = as->labels[as->fix[i].label];
        word_t *w = &as->m->code[as->fix[i].at];
        if (target < 0) {
            bad++;
            continue;
        }
        *w = (*w & ~IMM_MASK) | ((word_t)target & IMM_MASK);
    }
    return bad;
}

/* Computes 1 + 2 + ... + n in r0 and the factorial of 6 in r1 through a
   subroutine. */
sword_t vm_demo(struct vm *m, int n)
{
    struct assembler as;
    int i;
    vm_reset(m);
    as.m = m;
    as.here = 0;
    as.nfix = 0;
    /* Zero is a valid code index, so unplaced labels need -1. */
    for (i = 0; i < 16; i++)
        as.labels[i] = -1;
    as_emit(&as, VM_LDI, 0, 0, 0);
    as_emit(&as, VM_LDI, 2, 0, n);
    /* r3 stays -1 throughout and serves as the decrement of both loops. */
    as_emit(&as, VM_LDI, 3, 0, -1);
    as_label(&as, 1);
    as_branch(&as, VM_JZ, 2, 2);
    as_emit(&as, VM_ADD, 0, 2, 0);
    as_emit(&as, VM_ADD, 2, 3, 0);
    as_branch(&as, VM_JMP, 0, 1);
    as_label(&as, 2);
    /* r4 is still zero from the reset, so the sum goes to memory cell 10. */
    as_emit(&as, VM_STORE, 0, 4, 10);
    as_branch(&as, VM_CALL, 0, 3);
    as_emit(&as, VM_HALT, 0, 0, 0);
    as_label(&as, 3);
    as_emit(&as, VM_LDI, 1, 0, 1);
    as_emit(&as, VM_LDI, 2, 0, 6);
    as_label(&as, 4);
    as_branch(&as, VM_JZ, 2, 5);
    as_emit(&as, VM_MUL, 1, 2, 0);
    as_emit(&as, VM_ADD, 2, 3, 0);
    as_branch(&as, VM_JMP, 0, 4);
    as_label(&as, 5);
    as_emit(&as, VM_RET, 0, 0, 0);
    if (as_finish(&as) != 0)
        return -1;
    /* The limit ends runs that never reach zero: n = -1 counts away from it, uses up the steps and
       gives -1. With n = 4 the sum is 10 and the factorial 720, so the result is 10720. */
    vm_run(m, 10000UL);
    return m->state == VS_HALTED ? m->regs[0] * 1000 + m->regs[1] : -1;
}

/* Opcodes beyond the table give "?", so any word may be passed. */
const char *vm_op_name(word_t w)
{
    int op = OPCODE(w);
    return op < VM_NUM_OPS ? op_names[op] : "?";
}
