/* math.h: mathematical functions of C89.  HUGE_VAL is the infinity of
   double (the largest value where double is the single format). */
#ifndef _MATH
#define _MATH

/* the library's infinity, defined by its bits */
#if defined(_FLT) || defined(_FPS)
typedef union { unsigned long _u; double _d; } _DSPEC;
#else
typedef union { unsigned long long _u; double _d; } _DSPEC;
#endif
extern const _DSPEC _posinfd;
#define HUGE_VAL (_posinfd._d)

extern double acos(double x);
extern double asin(double x);
extern double atan(double x);
extern double atan2(double y, double x);
extern double cos(double x);
extern double sin(double x);
extern double tan(double x);
extern double cosh(double x);
extern double sinh(double x);
extern double tanh(double x);
extern double exp(double x);
extern double frexp(double value, int *exp);
extern double ldexp(double x, int exp);
extern double log(double x);
extern double log10(double x);
extern double modf(double value, double *iptr);
extern double pow(double x, double y);
extern double sqrt(double x);
extern double ceil(double x);
extern double fabs(double x);
extern double floor(double x);
extern double fmod(double x, double y);

/* the float forms */
extern float acosf(float x);
extern float asinf(float x);
extern float atanf(float x);
extern float atan2f(float y, float x);
extern float cosf(float x);
extern float sinf(float x);
extern float tanf(float x);
extern float coshf(float x);
extern float sinhf(float x);
extern float tanhf(float x);
extern float expf(float x);
extern float frexpf(float value, int *exp);
extern float ldexpf(float x, int exp);
extern float logf(float x);
extern float log10f(float x);
extern float modff(float value, float *iptr);
extern float powf(float x, float y);
extern float sqrtf(float x);
extern float ceilf(float x);
extern float fabsf(float x);
extern float floorf(float x);
extern float fmodf(float x, float y);

/* fabs and fabsf by the compiler: the runtime library's routines of those
   names follow the compiler's own calling convention (fabsf takes its value
   in R0, and on the models with a unit fabs takes it on the stack), which
   is not the convention of a call from C.  Where double is the single
   format (_FLT) the runtime's fabs, made for the double format, does not
   fit either: the single-precision unit's built-in takes both, and without
   a unit the runtime's C entry of the single format. */
#if defined(_KXE) || defined(_KXG) || defined(_KXMFPU)
#define fabs(x) _builtin_fabs(x)
#define fabsf(x) _builtin_fabsf(x)
#elif defined(_KXBF) || defined(_KXDF)
#define fabsf(x) _builtin_fabsf(x)
#ifdef _FLT
#define fabs(x) _builtin_fabsf(x)
#endif
#elif defined(_FLT)
extern float _fabs_flt(float x);
#define fabs(x) _fabs_flt(x)
#define fabsf(x) _fabs_flt(x)
#else
#define fabsf(x) ((float)fabs((double)(x)))
#endif

#endif
