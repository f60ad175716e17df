// Constraints of the macro definitions and of the conditional directives,
// each at its line: a parameter named twice, `##` at either end of a
// replacement (function-like or object-like) leave the name undefined
// (2001); a second #else, or an #elif after #else, is reported inside an
// excluded group too (2009, 2008), at any depth, and the groups after it
// still pair up.  `##` inside a replacement joins as before.
// RUN: rm -rf %t && mkdir -p %t/tmp
// RUN: kxtest_cmn source %t/t.cmn %s
// RUN: env KXC_TMP=%t/tmp sh -c 'kxcfrt %t/t.cmn; echo status=$?' | FileCheck %s --check-prefix=STATUS
// STATUS: status=7
// RUN: frt_msgdump %t/t.msg %t/t.cmn | FileCheck %s
// CHECK: 1:28: 2001
// CHECK-NEXT: 1:29: 2001
// CHECK-NEXT: 1:30: 2001
// CHECK-NEXT: 1:31: 2001
// CHECK-NEXT: 1:32: 2001
// CHECK-NEXT: 1:37: 2009
// CHECK-NEXT: 1:44: 2008
// CHECK-NEXT: 1:51: 2009
// CHECK-NEXT: counts: error=8 warning=0 info=0 source_line=62
// RUN: env KXC_TMP=%t/tmp not kxcfrt -E -o %t/t.i %t/t.cmn
// RUN: FileCheck %s --check-prefix=OUT < %t/t.i
// OUT: int ab = 1;
// OUT-NEXT: int TWICE = 2;
// OUT-NEXT: int kept = 3;
// OUT-NOT: skipped
#define JOIN(a, b) a ## b
#define TWICE(x, x) x
#define HEAD(x) ## x
#define TAIL(x) x ##
#define OHEAD ## x
#define OTAIL x ##
#if 0
#if 1
int skipped1;
#else
#else
int skipped2;
#endif
#endif
#if 0
#ifdef JOIN
#else
#elif 1
int skipped3;
#endif
#else
#if 0
#if 1
#else
#else
#endif
#endif
#endif
#if 0
#if 1
#else
#endif
#endif
int JOIN(a, b) = 1;
int TWICE = 2;
int kept = 3;
