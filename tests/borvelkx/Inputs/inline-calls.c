/* Small, recursive, variadic and address-taken functions meet in main(), which returns 42 + 3 + 6
   + 3 + 1 + 4 = 59. */
static int g(int a) { return a + 1; }
static int h(int a) { return a * 3; }
static int rec(int n) { return n ? rec(n - 1) + 1 : 0; }
static int sum(int n, ...) { return n; }
static int taken(int a) { return a - 1; }
int (*fp)(int) = taken;
int main(void) { return g(41) + h(1) + h(2) + rec(3) + sum(1, 2) + taken(5); }
