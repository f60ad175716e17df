/* The second unit of piccalls.c. */
int once(int x) { return x + 40; }
int twice(int x) { return x * 3; }
