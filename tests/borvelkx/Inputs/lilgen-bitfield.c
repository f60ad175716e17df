struct S { int a : 3; } s;
int k(void) { return s.a; }
