/* The statics outlive each call, so successive calls print 4 2, then 5 4, then 6 6; any copies of
   f must share them. */
int printf(const char*, ...);
void f(void){ static int count = 3; static int zero; count++; zero += 2; printf("f %d %d\n", count, zero); }
