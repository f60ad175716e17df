/* powf */
#include "_math.h"

float powf(float x, float y) { return _in_pows(x, y); }
