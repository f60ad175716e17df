/* _math.h: the mathematics library's own declarations.

   The double functions work in double-double arithmetic where a result
   must be right to the last bit: a value hi + lo with |lo| <= ulp(hi)/2,
   formed with the exact sum and product of two doubles (Dekker's method,
   without a fused multiply-add).  The float functions work in double. */
#ifndef _MATH_H_LIB
#define _MATH_H_LIB

#include <math.h>
#include <errno.h>
#include <float.h>

/* the models with a floating-point unit, and those whose unit has double
   precision (and double the double format) */
#if defined(_KXBF) || defined(_KXDF) || defined(_KXE) || defined(_KXG) || defined(_KXMFPU)
#define _HAS_FPU 1
#endif
#if (defined(_KXE) || defined(_KXG) || defined(_KXMFPU)) && !defined(_FPS)
#define _HAS_FPD 1
#endif

/* double is the single format (-double=float, or a single-precision unit) */
#if DBL_MANT_DIG == 24
#define _DBL_FLOAT 1
#else
#define _DBL_FLOAT 0
#endif

/* The models whose unit rounds as FPSCR's mode bits say (kxe, kxg, kxmfpu)
   may call a function in any mode, and the kernels' exact sums and products
   and their one rounding at the end need rounding to nearest: a public
   function runs in that mode and gives the caller's back.  (The kernels'
   constants are compiled rounded to nearest: kxstdgen builds these groups
   with -round=nearest on those models.)  Elsewhere the mode is fixed. */
#if defined(_KXE) || defined(_KXG) || defined(_KXMFPU)
#define _NEAREST(T, e) \
  do { \
    int _mode = _builtin_get_fpscr(); \
    T _r; \
    _builtin_set_fpscr(_mode & ~3); \
    _r = (e); \
    _builtin_set_fpscr((_builtin_get_fpscr() & ~3) | (_mode & 3)); \
    return _r; \
  } while (0)
#else
#define _NEAREST(T, e) return (e)
#endif

/* the bits of a double and of a float, in the target's byte order */
typedef union { double d; unsigned long long u; } _DBITS;
typedef union { float f; unsigned long u; } _FBITS;

#define _DEXP(b) ((int)((b) >> 52) & 0x7FF)
#define _DSIGN 0x8000000000000000ULL
#define _DMANT 0x000FFFFFFFFFFFFFULL
#define _FEXP(b) ((int)((b) >> 23) & 0xFF)

/* s + e = a + b exactly (any a, b) */
#define _TWO_SUM(a, b, s, e) \
  do { double _v, _s = (a) + (b); _v = _s - (a); (e) = ((a) - (_s - _v)) + ((b) - _v); (s) = _s; } while (0)
/* s + e = a + b exactly, |a| >= |b| or a zero */
#define _FAST_SUM(a, b, s, e) \
  do { double _s = (a) + (b); (e) = (b) - (_s - (a)); (s) = _s; } while (0)

/* p + e = a * b exactly, |a|, |b| below 2^995 */
extern double _two_prod(double a, double b, double *e);

/* special values: members of their own, defined by their bits */
#if FLT_MANT_DIG == 53
typedef union { unsigned long long _u; float _f; } _FSPEC;
#else
typedef union { unsigned long _u; float _f; } _FSPEC;
#endif
extern const _DSPEC _nand, _neginfd;
extern const _FSPEC _nanf, _posinff, _neginff;
#define _NAND (_nand._d)
#define _NANF (_nanf._f)
#define _INFF (_posinff._f)

/* the bits of 2/pi (pi4dtable.c) and the reduction by pi/2 (sincosdsub.c):
   x = n * pi/2 + (*hi + *lo), |*hi + *lo| <= pi/4; returns n mod 4 */
extern const unsigned long _pi4dtable[50];
extern int _rem_pio2(double x, double *hi, double *lo);

/* the double kernels on a reduced argument hi + lo: results hi + *rlo */
extern double _a_sind(double hi, double lo, double *rlo);   /* sin, |x| <= pi/4 */
extern double _a_cosd(double hi, double lo, double *rlo);   /* cos, |x| <= pi/4 */
extern double _a_atand(double yh, double yl, double xh, double xl, double *rlo); /* atan(y/x), 0 <= y, 0 < x */
extern double _in_expd(double hi, double lo, double *rlo, int *scale); /* exp(hi + lo) = (r + *rlo) * 2^*scale */
extern double _in_logd(double x, double *rlo);    /* log of a positive finite x */
extern double _scaled(double hi, double lo, int scale); /* (hi + lo) * 2^scale, rounded once */

/* the double functions' implementations (the public members call them) */
extern double _in_sind(double x);
extern double _in_cosd(double x);
extern double _in_tand(double x);
extern double _in_powd(double x, double y);
extern double _i_acosd(double x);
extern double _i_asind(double x);
extern double _i_atand(double x);
extern double _i_atn2d(double y, double x);
extern double _i_ceild(double x);
extern double _i_flord(double x);
extern double _i_coshd(double x);
extern double _i_sinhd(double x);
extern double _i_tanhd(double x);
extern double _i_log0d(double x);
extern double _i_modfd(double x);
extern double _logdspecial(double x, int *done);  /* log's special arguments */
extern double _sqrtd(double x);

/* the float side: kernels in double */
extern double _sincosf_k(double r, int n);        /* sin(r + n*pi/2), |r| <= pi/4 */
extern double _sincosf_ks(float r, int n);        /* the same in float arithmetic */
extern double _asincosf_k(double x, int acos);    /* asin or acos of |x| <= 1 */
extern double _logfspecial(float x, int *done);
extern double _exps_k(double x);                  /* exp in double, no error checks */
extern double _logs_k(double x);                  /* log of a positive finite double */
extern double _atans_k(double x);                 /* atan in double */
extern float _fflb_round(double v);               /* a double to float, with errno on overflow and underflow */
extern int _fflb_class(float x);                  /* 0 zero, 1 finite, 2 infinity, 3 NaN */
extern float _i_modfs(float x);
extern float _i_ceils(float x);
extern float _i_flors(float x);
extern float _in_sins(float x);
extern float _in_coss(float x);
extern float _in_tans(float x);
extern float _in_exps(float x);
extern float _in_logs(float x);
extern float _in_pows(float x, float y);
extern float _i_acoss(float x);
extern float _i_asins(float x);
extern float _i_atans(float x);
extern float _i_atn2s(float y, float x);
extern float _i_coshs(float x);
extern float _i_sinhs(float x);
extern float _i_tanhs(float x);
extern float _i_log0s(float x);
extern float _i_fmds(float x, float y);
extern float _i_ldes(float x, int e);
extern float _a_sins(float x);
extern float _a_coss(float x);
extern float _a_atans(float x);

#if _DBL_FLOAT
/* pi/4, pi/2 and pi as float-float, and 3pi/4 (written with 17 digits
   rounded away from zero, so that a conversion toward zero keeps them) */
#define FL_PIO4_H 0.78539818525314332f
#define FL_PIO4_L -2.1855694143368965e-8f
#define FL_PIO2_H 1.5707963705062867f
#define FL_PIO2_L -4.3711388286737929e-8f
#define FL_PI_H 3.1415927410125733f
#define FL_PI_L -8.7422776573475858e-8f
#define FL_3PIO4 2.3561944961547852f

/* the float kernels where double is the single format, in float-float
   arithmetic (fflb_cmn.c): results r + *lo */
extern float _ff_prod(float a, float b, float *e);        /* exact product */
extern float _ff_exp(float zh, float zl, float *lo, int *scale); /* (r + *lo) * 2^*scale */
extern float _ff_log(float x, float *lo, int fine);       /* positive finite x; fine for pow */
extern float _ff_log10(float x, float *lo);
extern float _ff_scale(float hi, float lo, int k);        /* (hi + lo) * 2^k, ERANGE */
extern float _ff_atan(float yh, float yl, float xh, float xl, int back, float *lo); /* atan(y/x) */
extern float _ff_hyp(float ax, int sign);                 /* cosh (1) or sinh (-1, ax >= 1) */
extern int _ff_rem_pio2(float x, float *rh, float *rl);   /* x = n pi/2 + r, returns n mod 4 */
extern float _ff_sincos(float rh, float rl, int n, float *lo); /* sin(r + n pi/2) */
extern float _ff_tan(float rh, float rl, int n);          /* tan(r + n pi/2) */
#endif


/* constants (runtime/tools/mathgen.py computes them) */
#define _PIO2_HI 1.5707963267948966
#define _PIO2_LO 6.123233995736766e-17
#define _PI_HI 3.141592653589793
#define _PI_LO 1.2246467991473532e-16
#define _PIO2_P1 1.5707963267341256
#define _PIO2_P2 6.077100506303966e-11
#define _PIO2_P3 2.0222662487959506e-21
#define _PIO2_P3L 1.0085854035872483e-37
#define _TWO_OVER_PI 0.6366197723675814
#define _LN2_HI 0.6931471805599453
#define _LN2_LO 2.3190468138462996e-17
#define _LN2_K1 0.6931471805598903
#define _LN2_K2 5.497923018708371e-14
#define _LN2_32_1 0.021660849392446835
#define _LN2_32_2 5.145609244655338e-14
#define _INV_LN2_32 46.16624130844683
#define _INV_LN10_HI 0.4342944819032518
#define _INV_LN10_LO 1.098319650216765e-17

#endif
