int G;
int H[4];
int ext(void);
/* G is read again after a join and after a store to another object: one load */
int loads(int a) { int x, y; x = G; H[1] = a; if (a) a = 3; y = G; return x + y + a; }
/* a call may change G: it is loaded again after it */
int called(void) { int x, y; x = G; ext(); y = G; return x + y; }
/* 128 does not fit an immediate operand: loaded once */
int x128(int a, int b) { return (a ^ 128) + (b ^ 128); }
/* 127 does: each load of it stays */
int x127(int a, int b) { return (a ^ 127) + (b ^ 127); }
/* a store through a pointer may change G: loaded again */
int viap(int *p) { int x = G; *p = 5; return x + G; }
/* a volatile object is read each time */
int vol(volatile int *p) { int x = *p; return x + *p; }
/* two reads through one pointer with nothing stored between: one load */
int same(int *p) { int x = *p; return x + *p; }
