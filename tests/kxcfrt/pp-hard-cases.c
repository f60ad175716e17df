// The classic hard cases of macro expansion through the real front end's
// preprocess-only form: recursion stops, # and ##, rescanning, names of
// function-like macros without arguments, nested groups and guards.
// RUN: rm -rf %t && mkdir -p %t/tmp
// RUN: kxtest_cmn source %t/t.cmn %s include_dir=%S/Inputs/ macro=LEVEL=2
// RUN: env KXC_TMP=%t/tmp not kxcfrt -E -o %t/t.i %t/t.cmn
// RUN: FileCheck %s --match-full-lines < %t/t.i
// RUN: frt_msgdump %t/t.msg %t/t.cmn | FileCheck %s --check-prefix=MSG
// MSG: counts: error=0 warning=0 info=0
// RUN: ls %t/tmp | count 0

#define f(a) a*g
#define g(a) f(a)
#define AA BB
#define BB AA
#define obj (obj + 1)
#define fn(x) fn(x) + x
// CHECK: r1 = 2*9*g; AA BB; (obj + 1);
r1 = f(2)(9); AA BB; obj;
// CHECK: r2 = fn(fn(1) + 1) + fn(1) + 1;
r2 = fn(fn(1));

#define str(s) # s
#define xstr(s) str(s)
#define V 42
// CHECK: r3 = "\"a\\n\" '\"'" "a + b" "" "V" "42";
r3 = str("a\n" '"') str( a   +   b ) str() str(V) xstr(V);

#define t(x,y,z) x ## y ## z
#define CAT(a,b) a##b
#define XCAT(a,b) CAT(a,b)
// CHECK: int j[] = { 123, 45, 67, 89, 10, 11, 12, };
int j[] = { t(1,2,3), t(,4,5), t(6,,7), t(8,9,), t(10,,), t(,11,), t(,,12), t(,,) };
// CHECK: r4 = xV x42 1.e5 <<= / /;
r4 = CAT(x,V) XCAT(x,V) CAT(1.,e5) CAT(<,<=) CAT(/,/);

#define F(x) [x]
#define LP (
#define id(x) x
// CHECK: int F = F + [1] + F ( 3) + [2];
int F = F + F(1) + F LP 3) + id(F)(2);
// CHECK: [4];
r5 = F
(4);

// CHECK: int guarded_once;
// CHECK: int level_two;
// CHECK-NOT: guarded_once
#include <pp-guard.h>
#include "Inputs/pp-guard.h"

#if LEVEL > 0
# if LEVEL == 1
one
# elif LEVEL == 2
#  ifdef PP_GUARD_H
#   if defined(F) && !defined(nothing) && (LEVEL ? 1 : 1 / 0)
// CHECK: nested_taken;
nested_taken;
#   endif
#  endif
# else
three
# endif
#endif
// CHECK: line 67 "{{.*}}pp-hard-cases.c"
line __LINE__ __FILE__
// A renamed file keeps its backslashes in the markers of the output.
// CHECK: #line 90 "dir\\x.c"
// CHECK-NEXT: "dir\\x.c" 90
#line 90 "dir\\x.c"
__FILE__ __LINE__
// Tokens an expansion put side by side never read as another token.
#define MINUS -
#define ID(x) x
#define NOTHING
// CHECK: r6 = - -x + +y - -z - -w a+b;
r6 = MINUS-x ID(+)+y MINUS/**/-z -NOTHING-w a+b;
