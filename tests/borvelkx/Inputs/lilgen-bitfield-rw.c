struct regs {
    int pad : 4;
    int level : 13;
    unsigned mode : 3;
    unsigned flag : 1;
    unsigned : 3;
    unsigned char code : 8;
} r;

int level(void) { return r.level; }
unsigned mode(void) { return r.mode; }
void set_mode(unsigned m) { r.mode = m; }
void set_flag(unsigned v) { r.flag = v; }
void raise_flag(void) { r.flag = 1; }
void toggle_flag(void) { r.flag ^= 1; }

struct regs bank[4];
unsigned bank_mode(int i) { return bank[i].mode; }
void bank_set(int i, unsigned m) { bank[i].mode = m; }

volatile struct regs vr;
unsigned vmode(void) { return vr.mode; }
