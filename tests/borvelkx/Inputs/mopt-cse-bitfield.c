/* Reads a one-bit or three-bit field twice, shifting the second read by k. */
struct { unsigned a : 1, b : 3; } s;
int one(int k) { int x = s.a; return x + (s.a << k); }
int three(int k) { int x = s.b; return x + (s.b << k); }
