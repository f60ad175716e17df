unsigned down(unsigned x) { return x >> 3; }
int sdown(int x) { return x >> 1; }
unsigned up(unsigned x) { return x << 5; }
unsigned none(unsigned x) { return x << 0; }
unsigned var(unsigned x, int n) { return x << n; }
