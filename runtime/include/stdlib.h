/* stdlib.h: general utilities. */
#ifndef _STDLIB
#define _STDLIB

#ifndef _SIZE_T
#define _SIZE_T
/* C89 rejects a repeated typedef, so the guard shared with stddef.h, stdio.h, string.h and time.h
   lets only the first header define it. */
typedef unsigned long size_t;
#endif
#ifndef _WCHAR_T
#define _WCHAR_T
typedef unsigned short wchar_t;
#endif
#ifndef NULL
#define NULL ((void *)0)
#endif

/* The quotient truncates toward zero: div(-7, 2) gives quot -3 and rem -1, so quot * denom + rem
   is numer again. */
typedef struct { int quot; int rem; } div_t;
typedef struct { long quot; long rem; } ldiv_t;

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
#define RAND_MAX 32767
/* One byte per character in the "C" locale, though MB_LEN_MAX in limits.h allows 2. */
#define MB_CUR_MAX 1

extern double atof(const char *nptr);
extern int atoi(const char *nptr);
extern long atol(const char *nptr);
extern long long atoll(const char *nptr);
extern double strtod(const char *nptr, char **endptr);
extern long strtol(const char *nptr, char **endptr, int base);
extern unsigned long strtoul(const char *nptr, char **endptr, int base);
extern long long strtoll(const char *nptr, char **endptr, int base);
extern unsigned long long strtoull(const char *nptr, char **endptr, int base);
extern int rand(void);
extern void srand(unsigned int seed);
extern void *calloc(size_t nmemb, size_t size);
extern void free(void *ptr);
extern void *malloc(size_t size);
/* On failure the old block stays allocated, so keep ptr until the result is known not to be null. */
extern void *realloc(void *ptr, size_t size);
extern void abort(void);
extern int atexit(void (*func)(void));
extern void exit(int status);
extern char *getenv(const char *name);
extern int system(const char *string);
/* The array must already be ascending under compar, which gets key as its first argument. */
extern void *bsearch(const void *key, const void *base, size_t nmemb, size_t size,
                     int (*compar)(const void *, const void *));
extern void qsort(void *base, size_t nmemb, size_t size, int (*compar)(const void *, const void *));
/* INT_MIN is out of range: 2147483648 does not fit int. */
extern int abs(int j);
extern div_t div(int numer, int denom);
extern long labs(long j);
extern ldiv_t ldiv(long numer, long denom);
extern long long llabs(long long j);
extern int mblen(const char *s, size_t n);
extern int mbtowc(wchar_t *pwc, const char *s, size_t n);
extern int wctomb(char *s, wchar_t wchar);
extern size_t mbstowcs(wchar_t *pwcs, const char *s, size_t n);
extern size_t wcstombs(char *s, const wchar_t *pwcs, size_t n);

#endif
