/* k in h() lasts between calls, so each result includes earlier arguments. */
static int g(int a) { return a + 1; }
static int h(int a) { static int k; k += a; return k; }
int f(int a) { return g(a) + h(a); }
int main(void) { return f(2) + h(1); }
