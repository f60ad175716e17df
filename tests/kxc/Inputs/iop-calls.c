/* Calls through a register: a function pointer, and external functions whose
 * address is loaded from the literal pool. */
extern int ext(int);
int (*fp)(int);
int viaptr(int x) { return fp(x) + 1; }
int callext(int x) { return ext(x) * 2; }
int twice(int x) { return ext(x) + ext(x + 1); }
