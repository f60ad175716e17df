/* A double compared on a model without double-precision registers. */
double limit = 2.5;
int over(double x) { return x > limit; }
