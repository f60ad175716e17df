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

/* fabs and fabsf called by name take the compiler's built-in form where a
   unit has it (of the precision that double and float have: -fpu=single
   makes double the single format, -fpu=double float the double format),
   else the runtime's routine that a C call reaches (__fabs_flt of the
   single format, __fabs_dbl of the double format in software).  The
   functions themselves are the mathematics library's fabs and fabsf, which
   (fabs)(x), a pointer to fabs and a call after #undef reach. */
#if defined(_KXE) || defined(_KXG) || defined(_KXMFPU)
#if defined(_FPS)
#define fabs(x) _builtin_fabsf(x)
#define fabsf(x) _builtin_fabsf(x)
#elif defined(_FPD)
#define fabs(x) _builtin_fabs(x)
#define fabsf(x) _builtin_fabs(x)
#else
#define fabs(x) _builtin_fabs(x)
#define fabsf(x) _builtin_fabsf(x)
#endif
#elif defined(_KXBF) || defined(_KXDF)
#define fabsf(x) _builtin_fabsf(x)
#ifdef _FLT
#define fabs(x) _builtin_fabsf(x)
#else
extern double _fabs_dbl(double x);
#define fabs(x) _fabs_dbl(x)
#endif
#elif defined(_FLT)
extern float _fabs_flt(float x);
#define fabs(x) _fabs_flt(x)
#define fabsf(x) _fabs_flt(x)
#else
extern double _fabs_dbl(double x);
#define fabs(x) _fabs_dbl(x)
#define fabsf(x) ((float)_fabs_dbl((double)(x)))
#endif

#endif
