struct S { long long a : 3; } s;
long long k(void) { return s.a; }
