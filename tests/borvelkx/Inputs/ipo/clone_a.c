int printf(const char*, ...);
void f(void){ static int count = 3; count++; printf("f %d\n", count); }
