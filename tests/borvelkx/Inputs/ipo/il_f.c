/* f reads g and writes nothing, so with g at 2 it returns 6 and the caller's h is kept. */
extern int g;
int f(void) { return g * 3; }
