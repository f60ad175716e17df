/* Long chains that C groups from the left. Short of overflow, regrouping leaves the int results
   unchanged, while the rounding in f8 depends on the grouping. */
int s8(int a, int b, int c, int d, int e, int f, int g, int h) { return a + b + c + d + e + f + g + h; }
int s7(int a, int b, int c, int d, int e, int f, int g) { return a + b + c + d + e + f + g; }
/* Equals a minus the sum of b to h. */
int d8(int a, int b, int c, int d, int e, int f, int g, int h) { return a - b - c - d - e - f - g - h; }
double f8(double a, double b, double c, double d, double e, double f, double g, double h) { return a + b + c + d + e + f + g + h; }
