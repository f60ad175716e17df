/* Double divisions with shared, separate or constant divisors, beside one integer case. */
double x, y, z, w;
void two(double a, double b, double c, double d) { x = a / b; y = c / d; }
/* b divides twice, so one reciprocal of b could serve x and y, rounding aside. */
void share(double a, double b, double c, double d) { x = a / b; y = c / b; z = a / d; }
void same(double a, double b) { x = a / b; y = a / b; }
void nonleaf(double a, double b, double c, double d) { x = a / (b + 1.0); y = c / d; }
/* An int reciprocal would be 0 for any divisor above 1. */
int ints(int a, int b, int c, int d) { return a / b + c / d; }
/* Neither 1 / 3 nor 1 / 5 is exact in binary, so multiplying instead may round differently. */
void consts(double a, double c) { x = a / 3.0; y = c / 5.0; }
void six(double a, double b, double c, double d, double e, double f, double g) { x = a / b + a / c + a / d + a / e + a / f + a / g; }
