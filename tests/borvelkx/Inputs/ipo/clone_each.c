/* h calls f with three different constants, printing 1, 2 and 3 in that order. */
int printf(const char*, ...);
void f(int x){ printf("%d\n", x); }
void h(void){ f(1); f(2); f(3); }
int main(void){ h(); return 0; }
