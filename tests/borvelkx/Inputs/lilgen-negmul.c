int m3(int x) { return x * -3; }
int m5(int x) { return x * -5; }
int m4(int x) { return x * -4; }
int m12(int x) { return x * -12; }
int p3(int x) { return x * 3; }
