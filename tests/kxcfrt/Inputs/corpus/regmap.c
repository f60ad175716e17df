/* Peripheral register maps as volatile structure overlays: bit-field
   views in unions with whole-word views, reserved gaps, arrays of
   channel blocks, and drivers that read-modify-write them. */
typedef unsigned long reg32;
typedef unsigned short reg16;

/* The field widths add up to 32 bits. With fields allocated from the lowest bit up, data_bits
   starts at bit 8 and irq_mask at bit 12, the position uart_irq_mask uses on the whole word. */
union uart_ctrl {
    reg32 word;
    struct {
        unsigned int enable : 1;
        unsigned int tx_enable : 1;
        unsigned int rx_enable : 1;
        unsigned int parity : 2;
        unsigned int stop_bits : 1;
        unsigned int : 2;
        unsigned int data_bits : 4;
        unsigned int irq_mask : 8;
        unsigned int : 12;
    } bits;
};

union uart_status {
    reg32 word;
    struct {
        unsigned int tx_empty : 1;
        unsigned int rx_ready : 1;
        unsigned int overrun : 1;
        unsigned int framing : 1;
        unsigned int parity_err : 1;
        unsigned int : 27;
    } bits;
};

/* The reserved words hold the later registers at their offsets and pad the block to 0x20 bytes
   with 32-bit words, the distance between UART0 and UART1. */
struct uart_regs {
    union uart_ctrl ctrl;          /* 0x00 */
    union uart_status status;      /* 0x04 */
    reg32 baud;                    /* 0x08 */
    reg32 reserved0[1];            /* 0x0C */
    reg32 data;                    /* 0x10 */
    reg32 reserved1[3];            /* 0x14 */
};

struct timer_channel {
    reg32 count;
    reg32 compare;
    struct {
        unsigned int run : 1;
        unsigned int one_shot : 1;
        unsigned int prescale : 3;
        unsigned int irq : 1;
        unsigned int : 26;
    } mode;
    reg32 pad;
};

/* With 32-bit words the four leading words take 16 bytes, as does each channel, so channel n
   starts at 0x10 + 0x10 * n. */
struct timer_regs {
    reg32 global_enable;
    reg32 irq_status;
    reg32 reserved[2];
    struct timer_channel ch[4];
};

struct gpio_regs {
    reg16 dir;
    reg16 out;
    /* The const makes the compiler reject writes to this register; reads through a volatile
       pointer still happen each time. */
    const reg16 in;
    reg16 pull;
    reg16 irq_edge[2];
};

#define UART0 ((volatile struct uart_regs *)0xFFFF8000UL)
#define UART1 ((volatile struct uart_regs *)0xFFFF8020UL)
#define TIMER ((volatile struct timer_regs *)0xFFFF9000UL)
#define GPIO_A ((volatile struct gpio_regs *)0xFFFFA000UL)

#define BIT(n) (1UL << (n))
/* Width 8 and shift 12 give 0xFF000. The width must be smaller than the number of bits in unsigned
   long, since BIT(width) is formed first. */
#define FIELD_MASK(width, shift) ((BIT(width) - 1UL) << (shift))
#define FIELD_GET(v, width, shift) (((v) & FIELD_MASK(width, shift)) >> (shift))
/* Clears the field, then inserts x cut to the field's width, so excess bits cannot spill into
   neighbours. The argument v is evaluated once, which matters when it is a volatile register. */
#define FIELD_SET(v, width, shift, x) \
    (((v) & ~FIELD_MASK(width, shift)) | (((reg32)(x) << (shift)) & FIELD_MASK(width, shift)))

enum parity { PARITY_NONE, PARITY_EVEN, PARITY_ODD };

struct uart_config {
    unsigned long baud;
    unsigned char data_bits;
    enum parity parity;
    unsigned char two_stop_bits;
};

/* uart_open checks an index against this table's size, while the other UART functions reduce it
   with & 1, which depends on there being two entries. */
static volatile struct uart_regs *const uarts[] = { UART0, UART1 };

static const struct uart_config default_config = { 115200UL, 8, PARITY_NONE, 0 };

/* Returns -1 for a bad index and -2 for a zero baud rate or a data size outside 5 to 9, both
   before any register is touched. A null cfg selects default_config. */
int uart_open(unsigned index, const struct uart_config *cfg, unsigned long clock)
{
    volatile struct uart_regs *u;
    union uart_ctrl c;
    if (index >= sizeof uarts / sizeof uarts[0])
        return -1;
    if (cfg == 0)
        cfg = &default_config;
    if (cfg->baud == 0 || cfg->data_bits < 5 || cfg->data_bits > 9)
        return -2;
    u = uarts[index];
    /* The control word is cleared before the divisor changes, and the new settings are collected
       in c so that they reach the register in one write, enable bit included. */
    u->ctrl.word = 0;
    /* Adding half the rate rounds to the nearest divisor: a clock of 16000000 at 115200 gives 139,
       where plain division would give 138. */
    u->baud = (clock + cfg->baud / 2) / cfg->baud;
    c.word = 0;
    c.bits.data_bits = cfg->data_bits;
    c.bits.parity = (unsigned)cfg->parity;
    c.bits.stop_bits = cfg->two_stop_bits != 0;
    c.bits.tx_enable = c.bits.rx_enable = 1;
    c.bits.enable = 1;
    u->ctrl.word = c.word;
    return 0;
}

int uart_putc(unsigned index, int ch)
{
    volatile struct uart_regs *u = uarts[index & 1];
    /* Bounds the wait: after 100000 reads without tx_empty the function gives up with -1 and sends
       nothing. */
    unsigned long spins = 100000UL;
    while (!u->status.bits.tx_empty)
        if (--spins == 0)
            return -1;
    u->data = (reg32)(unsigned char)ch;
    return ch;
}

int uart_getc(unsigned index)
{
    volatile struct uart_regs *u = uarts[index & 1];
    union uart_status s;
    /* Reads the status once, so the error tests, the value written back and the ready test all use
       the same snapshot. */
    s.word = u->status.word;
    if (s.bits.overrun || s.bits.framing || s.bits.parity_err) {
        u->status.word = s.word;     /* write one to clear */
        return -2;
    }
    /* Returns the byte as 0 to 255, so -1 for no data and -2 for an error stay distinct from it. */
    return s.bits.rx_ready ? (int)(u->data & 0xFF) : -1;
}

void uart_irq_mask(unsigned index, unsigned mask)
{
    volatile union uart_ctrl *c = &uarts[index & 1]->ctrl;
    c->word = FIELD_SET(c->word, 8, 12, mask);
}

void timer_start(int channel, unsigned long period, int one_shot, unsigned prescale)
{
    volatile struct timer_channel *t = &TIMER->ch[channel & 3];
    /* Stops the channel before changing its count and mode, and sets run after the rest is in
       place. Each bit-field assignment accesses the volatile register separately. */
    t->mode.run = 0;
    t->count = 0;
    t->compare = period;
    /* The field has three bits; without the clamp a prescale of 8 would be stored as 0. */
    t->mode.prescale = prescale > 7 ? 7 : prescale;
    t->mode.one_shot = one_shot ? 1 : 0;
    t->mode.irq = 1;
    t->mode.run = 1;
    TIMER->global_enable |= BIT(channel & 3);
}

unsigned timer_pending(void)
{
    reg32 s = TIMER->irq_status;
    /* Writes back exactly the bits just read, so one that was clear in the snapshot is written as
       zero. */
    TIMER->irq_status = s;
    return (unsigned)FIELD_GET(s, 4, 0);
}

void gpio_config(unsigned pin, int output, int pull_up)
{
    volatile struct gpio_regs *g = GPIO_A;
    reg16 m = (reg16)(1u << (pin & 15));
    /* Changes one pin's bit and keeps the other fifteen; pin numbers wrap at 16. */
    g->dir = output ? (reg16)(g->dir | m) : (reg16)(g->dir & ~m);
    g->pull = pull_up ? g->pull | m : g->pull & ~m;
}

int gpio_read(unsigned pin) { return (GPIO_A->in >> (pin & 15)) & 1; }

void gpio_toggle(unsigned pin) { GPIO_A->out ^= (reg16)(1u << (pin & 15)); }

/* A shadow copy with the same layout, for checking the overlay offsets. */
struct uart_regs uart_shadow;

/* Packs three offsets and the block size into one byte each, so a shifted register shows up in its
   own byte. It works on ordinary memory, not on the device. */
unsigned long regmap_offsets(void)
{
    char *base = (char *)&uart_shadow;
    unsigned long sum = 0;
    sum += (unsigned long)((char *)&uart_shadow.status - base) << 0;
    sum += (unsigned long)((char *)&uart_shadow.baud - base) << 8;
    sum += (unsigned long)((char *)&uart_shadow.data - base) << 16;
    sum += (unsigned long)sizeof(struct uart_regs) << 24;
    return sum;   /* 0x20100804 on a target with 32-bit words */
}

/* The three inserts build 0xFFA08, with 0x1FF cut to 0xFF by its eight-bit field. With a 32-bit
   unsigned long the result is 0xFA080FFA. */
unsigned long regmap_fields(void)
{
    reg32 v = 0;
    v = FIELD_SET(v, 4, 8, 0xA);
    v = FIELD_SET(v, 2, 3, 1);
    v = FIELD_SET(v, 8, 12, 0x1FF);
    return FIELD_GET(v, 4, 8) | (FIELD_GET(v, 8, 12) << 4) | v << 16;
}
