/* tanh where double is the single format: the float function */
#include <math.h>

extern float tanhf(float x);

double tanh(double x) { return tanhf(x); }
