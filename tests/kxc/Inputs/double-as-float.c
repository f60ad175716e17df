/* The constants 1.0, -2.25, 3.0 and 0.5 are exact in float too, so narrowing changes no value. */
double one = 1.0;
double neg = -2.25;
float narrowed = 3.0;
double half(double x) { return x * 0.5; }
double three(void) { return 3.0; }
