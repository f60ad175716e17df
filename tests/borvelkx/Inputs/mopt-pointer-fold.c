/* Offsets from constant addresses: with 4-byte ints rd reads 0x100C, and ca returns 0x2005. */
int rd(void) { unsigned int a = 0x1000; return *((volatile int *)a + 3); }
char *ca(void) { unsigned int a = 0x2000; return (char *)a + 5; }
