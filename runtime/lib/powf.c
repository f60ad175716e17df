/* powf */
#include "_math.h"

/* As in pow, x and y pass on untested, here to _in_pows. */
float powf(float x, float y) { _NEAREST(float, _in_pows(x, y)); }
