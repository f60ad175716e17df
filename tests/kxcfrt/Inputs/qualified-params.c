/* Declares functions again with parameter qualifiers that differ, either on the parameter itself
   or on the pointed-to type. */
void f(int a, const int b);
void f(int a, int b) { }
void g(const char *p);
void g(const char *const p) { }
typedef const unsigned long csize;
void h(csize n, volatile int v);
void h(unsigned long n, int v) { }
void k(const int *p);
void k(int *p) { }
void m(int b);
void m(const int b) { b = 1; }
