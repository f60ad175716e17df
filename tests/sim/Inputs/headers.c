/* Uses every header of libinc.pak; each CHECK is a type whose array size is
   negative, and so an error of the front end, when the condition is false.
   The values come from the target's type sizes (char 8 bits and signed,
   short 16, int and long 32, pointers 32; float IEEE single, double IEEE
   double unless -double=float or -fpu=single makes it single, and float IEEE
   double with -fpu=double). */
#include <stddef.h>
#include <stdarg.h>
#include <limits.h>
#include <float.h>

#define CHECK(name, cond) typedef char name[(cond) ? 1 : -1];

CHECK(char_bit, CHAR_BIT == 8 && sizeof(char) == 1)
CHECK(schar, SCHAR_MIN == -128 && SCHAR_MAX == 127 && UCHAR_MAX == 255)
CHECK(plain_char, CHAR_MIN == SCHAR_MIN && CHAR_MAX == SCHAR_MAX && (char)-1 < 0)
CHECK(uchar_wraps, (unsigned char)(UCHAR_MAX + 1) == 0)
CHECK(shrt, SHRT_MIN == -32768 && SHRT_MAX == 32767 && USHRT_MAX == 65535)
CHECK(shrt_size, sizeof(short) * CHAR_BIT == 16 && (unsigned short)(USHRT_MAX + 1) == 0)
CHECK(int_size, sizeof(int) * CHAR_BIT == 32 && INT_MAX == 0x7FFFFFFF)
CHECK(int_min, INT_MIN == -INT_MAX - 1 && INT_MIN < 0)
CHECK(uint_max, UINT_MAX == 0xFFFFFFFFU && UINT_MAX + 1 == 0 && UINT_MAX > 0)
CHECK(long_size, sizeof(long) == 4 && LONG_MAX == 2147483647L && LONG_MIN == -LONG_MAX - 1)
CHECK(ulong_max, ULONG_MAX == 0xFFFFFFFFUL && ULONG_MAX + 1 == 0)
CHECK(mb_len, MB_LEN_MAX >= 1)
#if INT_MAX != 2147483647 || UINT_MAX != 4294967295 || CHAR_MIN >= 0
CHECK(limits_in_if, 0)
#endif

struct rec { char c; int i; short h; char name[5]; long l; };
CHECK(size_t_size, sizeof(size_t) == sizeof(sizeof(int)) && sizeof(size_t) == 4 && (size_t)-1 > 0)
CHECK(ptrdiff_size, sizeof(ptrdiff_t) == sizeof(char *) && (ptrdiff_t)-1 < 0)
CHECK(wchar_size, sizeof(wchar_t) == 2)
CHECK(null_size, sizeof(NULL) == sizeof(void *))
/* offsetof yields an address constant here: the front end does not fold it
   into an array bound, so its values are kept in objects */
size_t offsets[] = {offsetof(struct rec, c), offsetof(struct rec, i), offsetof(struct rec, h),
                    offsetof(struct rec, name[3]), offsetof(struct rec, l)};
CHECK(rec_size, sizeof(struct rec) == 20)

CHECK(radix, FLT_RADIX == 2)
#ifdef FLOAT_IS_DOUBLE
CHECK(flt_mant, FLT_MANT_DIG == 53 && FLT_DIG == 15 && FLT_MAX_EXP == 1024 && sizeof(float) == 8)
#else
CHECK(flt_mant, FLT_MANT_DIG == 24 && FLT_DIG == 6)
CHECK(flt_exp, FLT_MIN_EXP == -125 && FLT_MAX_EXP == 128 && FLT_MIN_10_EXP == -37 && FLT_MAX_10_EXP == 38)
CHECK(flt_size, sizeof(float) == 4)
#endif
CHECK(flt_type, sizeof(FLT_MAX) == sizeof(float) && sizeof(DBL_MAX) == sizeof(double))
#ifdef DOUBLE_IS_FLOAT
CHECK(dbl_mant, DBL_MANT_DIG == 24 && DBL_DIG == 6 && DBL_MAX_EXP == 128 && sizeof(double) == 4)
CHECK(ldbl_mant, LDBL_MANT_DIG == 24 && LDBL_MAX_EXP == 128)
#else
CHECK(dbl_mant, DBL_MANT_DIG == 53 && DBL_DIG == 15 && sizeof(double) == 8)
CHECK(dbl_exp, DBL_MIN_EXP == -1021 && DBL_MAX_EXP == 1024 && DBL_MIN_10_EXP == -307 && DBL_MAX_10_EXP == 308)
CHECK(ldbl_mant, LDBL_MANT_DIG == 53 && LDBL_MAX_EXP == 1024 && sizeof(long double) == sizeof(double))
#endif
CHECK(rounds, FLT_ROUNDS == 0 || FLT_ROUNDS == 1)

/* the values themselves, in the initializers of objects */
float fmax = FLT_MAX, fmin = FLT_MIN, feps = FLT_EPSILON;
double dmax = DBL_MAX, dmin = DBL_MIN, deps = DBL_EPSILON;
long double lmax = LDBL_MAX;

int sum(int count, ...)
{
    va_list ap;
    int total = 0;
    va_start(ap, count);
    while (count-- > 0)
        total += va_arg(ap, int);
    va_end(ap);
    return total;
}

double mixed(const char *form, ...)
{
    va_list ap;
    double d = 0;
    va_start(ap, form);
    for (; *form; form++) {
        switch (*form) {
        case 'i': d += va_arg(ap, int); break;
        case 'd': d += va_arg(ap, double); break;
        case 'p': d += *va_arg(ap, char *); break;
        }
    }
    va_end(ap);
    return d;
}

CHECK(va_list_size, sizeof(va_list) == sizeof(char *))
