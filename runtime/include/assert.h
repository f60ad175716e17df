/* assert.h: diagnostics.  assert(e) with a false e writes the expression,
   the source file and the line to stderr and calls abort; with NDEBUG
   defined where <assert.h> is included, assert(e) does nothing. */
#undef assert
#ifdef NDEBUG
#define assert(e) ((void)0)
#else
#ifndef _ASSERT_FAIL
#define _ASSERT_FAIL
extern void _assert_fail(const char *expr, const char *file, int line);
#endif
#define assert(e) ((e) ? (void)0 : _assert_fail(#e, __FILE__, __LINE__))
#endif
