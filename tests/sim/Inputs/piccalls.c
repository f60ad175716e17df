/* Calls of another unit's functions under -pic=1: once is called once,
 * twice twice.  main returns 42 when the values are right. */
extern int once(int);
extern int twice(int);
int f(int x) { return once(x) + twice(x) * twice(x + 1); }
int main(void) { return f(2) == 42 + 6 * 9 ? 42 : 1; }
