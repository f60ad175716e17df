/* fmod where double is the single format: the float function */
#include <math.h>

extern float fmodf(float x, float y);

double fmod(double x, double y) { return fmodf(x, y); }
