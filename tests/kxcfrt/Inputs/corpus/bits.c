/* Bit manipulation: population counts, rotations, bit fields of a device
   register block and a CRC-16 table. */
typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned long u32;

/* The widths 1 + 3 + 4 + 8 + 16 fill 32 bits, which lets reg_view show the register as one word. */
struct ctrl_reg {
    unsigned enable : 1;
    unsigned mode : 3;
    unsigned : 4;
    unsigned prescale : 8;
    unsigned irq_mask : 16;
};

union reg_view {
    struct ctrl_reg bits;
    u32 word;
    u8 bytes[4];
};

struct device {
    volatile union reg_view ctrl;
    volatile u32 status;
    const volatile u32 *fifo;
};

#define BIT(n) (1UL << (n))
/* MASK(7, 4) is (BIT(4) - 1) << 4 = 0xF0. A full 32-bit span would shift by 32, too far for a
   32-bit long. */
#define MASK(hi, lo) ((BIT((hi) - (lo) + 1) - 1) << (lo))

static u16 crc_table[256];

/* x & (x - 1) clears the lowest set bit, so the loop runs once per set bit: 0xC, 0x8, 0 counts 2. */
int popcount(u32 x)
{
    int n = 0;
    while (x) {
        x &= x - 1;
        n++;
    }
    return n;
}

u32 rotl(u32 x, unsigned r)
{
    r &= 31;
    /* A count of 0 is handled apart, because x >> 32 is undefined for a 32-bit type. */
    return r ? (x << r) | (x >> (32 - r)) : x;
}

/* Swaps single bits, then pairs, nibbles, bytes and finally halves. */
u32 reverse_bits(u32 x)
{
    x = ((x >> 1) & 0x55555555UL) | ((x & 0x55555555UL) << 1);
    x = ((x >> 2) & 0x33333333UL) | ((x & 0x33333333UL) << 2);
    x = ((x >> 4) & 0x0F0F0F0FUL) | ((x & 0x0F0F0F0FUL) << 4);
    x = ((x >> 8) & 0x00FF00FFUL) | ((x & 0x00FF00FFUL) << 8);
    return (x >> 16) | (x << 16);
}

/* Must run before crc16, which would otherwise read a table of zeros. */
void crc_init(void)
{
    unsigned i, j;
    for (i = 0; i < 256; i++) {
        u16 c = (u16)(i << 8);
        for (j = 0; j < 8; j++)
            c = (u16)(c & 0x8000 ? (c << 1) ^ 0x1021 : c << 1);
        crc_table[i] = c;
    }
}

u16 crc16(const u8 *p, unsigned n)
{
    u16 crc = 0xFFFF;
    while (n--)
        crc = (u16)((crc << 8) ^ crc_table[((crc >> 8) ^ *p++) & 0xFF]);
    return crc;
}

/* Clears enable before the other fields change and sets it last. */
void device_setup(struct device *d, unsigned mode)
{
    d->ctrl.bits.enable = 0;
    d->ctrl.bits.mode = mode & 7;
    d->ctrl.bits.prescale = 0x3F;
    d->ctrl.bits.irq_mask = (u16)~0u;
    d->ctrl.bits.enable = 1;
    d->status &= ~MASK(7, 4);
    d->status |= BIT(3) | BIT(0);
}

/* Returns -1 for 0. Otherwise each test halves the range left: 0x0F adds 2, then 1, giving 3. */
int highest_bit(u32 x)
{
    int n = -1;
    if (x == 0)
        return n;
    n = 0;
    if (x & 0xFFFF0000UL) { n += 16; x >>= 16; }
    if (x & 0xFF00) { n += 8; x >>= 8; }
    if (x & 0xF0) { n += 4; x >>= 4; }
    if (x & 0xC) { n += 2; x >>= 2; }
    if (x & 0x2) n += 1;
    return n;
}

int main(void)
{
    static u8 msg[] = "123456789";
    struct device dev;
    u32 fifo_word = 0xA5A5A5A5UL;
    dev.fifo = &fifo_word;
    dev.status = 0xFFUL;
    crc_init();
    device_setup(&dev, 5);
    /* Reversing and rotating keep the 16 set bits; the status 0x0F adds 3. sizeof msg - 1 leaves
       the terminator out of the CRC. */
    return popcount(rotl(reverse_bits(*dev.fifo), 3)) + highest_bit(dev.status) +
           (crc16(msg, sizeof msg - 1) == 0x29B1) + (int)(dev.ctrl.word >> 31);
}
