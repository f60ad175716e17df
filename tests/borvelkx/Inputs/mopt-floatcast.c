/* Converts truth values to 0.0 or 1.0; two then doubles the result. */
float r;
double d;
void f(int a, int b, int c) { r = (float)(a < b && b < c); }
void h2(int a, int b, int c) { d = (double)(a < b && b < c); }
void two(int a, int b, int c) { int t = (a < b || b < c); r = (float)t; r = r + t; }
