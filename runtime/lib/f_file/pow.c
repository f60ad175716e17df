/* pow where double is the single format: the float function */
#include <math.h>

extern float powf(float x, float y);

double pow(double x, double y) { return powf(x, y); }
