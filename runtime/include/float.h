/* float.h: characteristics of the floating types of the KX C compiler
   (freestanding C89).  float is IEEE single and double (and long double)
   IEEE double, except where the compilation makes double the single format
   (_FLT: double as float; _FPS: an FPU used in single precision only) or
   float the double format (_FPD: the FPU in double precision for both).
   Conversions round to nearest, except on the FPU models, which truncate
   unless _RON asks for round to nearest. */
#ifndef _FLOAT
#define _FLOAT

#define FLT_RADIX 2

#if defined(_RON)
#define FLT_ROUNDS 1
#elif defined(_KXBF) || defined(_KXDF) || defined(_KXE) || defined(_KXG) || defined(_KXMFPU)
#define FLT_ROUNDS 0
#else
#define FLT_ROUNDS 1
#endif

#define _SGL_MANT_DIG 24
#define _SGL_DIG 6
#define _SGL_MIN_EXP (-125)
#define _SGL_MIN_10_EXP (-37)
#define _SGL_MAX_EXP 128
#define _SGL_MAX_10_EXP 38
#define _SGL_MAX 3.40282347e+38
#define _SGL_EPSILON 1.19209290e-07
#define _SGL_MIN 1.1754943508222876e-38

#define _DBL_MANT_DIG 53
#define _DBL_DIG 15
#define _DBL_MIN_EXP (-1021)
#define _DBL_MIN_10_EXP (-307)
#define _DBL_MAX_EXP 1024
#define _DBL_MAX_10_EXP 308
#define _DBL_MAX 1.7976931348623157e+308
#define _DBL_EPSILON 2.2204460492503131e-16
#define _DBL_MIN 2.2250738585072014e-308

#ifdef _FPD
#define FLT_MANT_DIG _DBL_MANT_DIG
#define FLT_DIG _DBL_DIG
#define FLT_MIN_EXP _DBL_MIN_EXP
#define FLT_MIN_10_EXP _DBL_MIN_10_EXP
#define FLT_MAX_EXP _DBL_MAX_EXP
#define FLT_MAX_10_EXP _DBL_MAX_10_EXP
#define FLT_MAX ((float)_DBL_MAX)
#define FLT_EPSILON ((float)_DBL_EPSILON)
#define FLT_MIN ((float)_DBL_MIN)
#else
#define FLT_MANT_DIG _SGL_MANT_DIG
#define FLT_DIG _SGL_DIG
#define FLT_MIN_EXP _SGL_MIN_EXP
#define FLT_MIN_10_EXP _SGL_MIN_10_EXP
#define FLT_MAX_EXP _SGL_MAX_EXP
#define FLT_MAX_10_EXP _SGL_MAX_10_EXP
#define FLT_MAX ((float)_SGL_MAX)
#define FLT_EPSILON ((float)_SGL_EPSILON)
#define FLT_MIN ((float)_SGL_MIN)
#endif

#if defined(_FLT) || defined(_FPS)
#define DBL_MANT_DIG _SGL_MANT_DIG
#define DBL_DIG _SGL_DIG
#define DBL_MIN_EXP _SGL_MIN_EXP
#define DBL_MIN_10_EXP _SGL_MIN_10_EXP
#define DBL_MAX_EXP _SGL_MAX_EXP
#define DBL_MAX_10_EXP _SGL_MAX_10_EXP
#define DBL_MAX ((double)_SGL_MAX)
#define DBL_EPSILON ((double)_SGL_EPSILON)
#define DBL_MIN ((double)_SGL_MIN)
#else
#define DBL_MANT_DIG _DBL_MANT_DIG
#define DBL_DIG _DBL_DIG
#define DBL_MIN_EXP _DBL_MIN_EXP
#define DBL_MIN_10_EXP _DBL_MIN_10_EXP
#define DBL_MAX_EXP _DBL_MAX_EXP
#define DBL_MAX_10_EXP _DBL_MAX_10_EXP
#define DBL_MAX _DBL_MAX
#define DBL_EPSILON _DBL_EPSILON
#define DBL_MIN _DBL_MIN
#endif

#define LDBL_MANT_DIG DBL_MANT_DIG
#define LDBL_DIG DBL_DIG
#define LDBL_MIN_EXP DBL_MIN_EXP
#define LDBL_MIN_10_EXP DBL_MIN_10_EXP
#define LDBL_MAX_EXP DBL_MAX_EXP
#define LDBL_MAX_10_EXP DBL_MAX_10_EXP
#define LDBL_MAX ((long double)DBL_MAX)
#define LDBL_EPSILON ((long double)DBL_EPSILON)
#define LDBL_MIN ((long double)DBL_MIN)

#endif
