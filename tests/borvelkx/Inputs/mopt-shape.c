/* Single expressions, mostly of products and sums, with each result stored in a global. */
int g;
double d;
/* The two equal products add up to 6 * x. */
void bundle(int x) { g = 3 * x + 3 * x; }
void f(double a, double b, double c, double e, double h, double k) { d = (a * b + c * k) + (e + h); }
void order(int x, int y, int z) { g = x + y * z; }
int row[4], *ip;
void address(void) { ip = &row[2]; }
void update(int y, int z) { g = g + y * z; }
void soft(double r, double s) { d = r + s * s; }
long long v8;
unsigned char c8;
/* Only the low byte is kept: v8 = 0x1FE gives 0x02. */
void widen(void) { c8 = (unsigned char)(v8 + 4); }
void negated(int x) { g = x * -3; }
