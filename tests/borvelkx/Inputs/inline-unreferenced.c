/* main() reaches kept() only through fp and returns 3. */
static int g(int a) { return a + 1; }
static int f(int a) { return g(a) * 2; }
static int kept(int a) { return a; }
int (*fp)(int) = kept;
int main(void) { return fp(3); }
int spare(int a) { return a - 1; }
