double a, b, r;
void f(void) { r = a + b; r = a - b; r = -a; r = a * b; r = a / b; }
void g(void) { r = a * b + a; }
