/* Double quotients that are added, multiplied or divided again, with an integer counterpart. */
double r;
/* Equals (a * d + c * b) / (b * d) apart from rounding and range. */
void add2(double a, double b, double c, double d) { r = a / b + c / d; }
void quot(double a, double b, double c) { r = (a / b) / c; }
void prod(double a, double b, double c, double d) { r = (a / b) * (c / d); }
void neg(double a, double b, double c, double d) { r = -(a / b) + c / d; }
void sum1(double a, double b, double c, double d) { r = a / (b + 1.0) + c / d; }
void bydiv(double a, double b, double c) { r = a / (b / c); }
/* Each quotient truncates before the sum: 1 / 2 + 1 / 2 is 0. */
int ints(int a, int b, int c, int d) { return a / b + c / d; }
