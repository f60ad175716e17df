int g;
int arr[10];
int names(int *p, int i) { return g + arr[i] + arr[3] + p[2]; }
int road(int b, int c) { int a; a = b * 10 + c; return a; }
int half(int x) { return x / 2; }
int eighth(int x) { return x / 8; }
int tenth(int x) { return x / 10; }
int rem16(int x) { return x % 16; }
int shl(int x, int n) { return x << n; }
unsigned shr(unsigned x, int n) { return x >> n; }
