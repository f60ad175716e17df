/* Compiled as a unit of another language than C by its test. */
int hits;
void t1(void) { hits += 1; }
void (*tab[])(void) = { t1 };
void f(void (*p)(void)) { p(); }
void g(void) { t1(); f(t1); }
