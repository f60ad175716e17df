/* A single function without main, so it cannot link into a program alone. */
int f(void) { return 1; }
