/* Bit-fields compared with constants (big-endian int containers). */
struct s {
    int a : 2;
    int c : 4;
    int f : 1;
    int g : 1;
    int h : 8;
    int i : 12;
    int j : 4;
};
volatile struct s v;
int t1(struct s *p) { return p->c == -3; }
int t2(struct s *p) { return p->c == 8; }
int t3(struct s *p) { if (p->f == 0) return 1; return 0; }
int t4(struct s *p) { return p->h != 5; }
int t5(struct s *p) { return p->i == 0x12; }
int t6(void) { return v.j == 3; }
struct u {
    unsigned int x : 2;
    unsigned int y : 4;
};
int t7(struct u *p) { return p->y == 3; }
unsigned int t8(unsigned int n) { return n / 10; }
struct w {
    long long a : 3;
    unsigned long long one : 1;
    long long lo : 36;
    unsigned long long hi : 12;
};
int t9(struct w *p) { if (p->one) return 1; if (p->hi) return 2; return 0; }
