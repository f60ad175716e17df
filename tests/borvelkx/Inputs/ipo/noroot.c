/* f calls through the pointer it is given and adds h(1), which is 2 by way of twice; p must point
   to a function. */
static int twice(int x) { return 2 * x; }
int h(int x) { return twice(x); }
int f(int (*p)(int)) { return p(3) + h(1); }
