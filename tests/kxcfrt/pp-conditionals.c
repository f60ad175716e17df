// Errors of the conditional directives and of #if expressions, each at its
// line, through the real front end; the run goes on (`nosuch` is 0, no error).
// RUN: rm -rf %t && mkdir -p %t/tmp
// RUN: kxtest_cmn source %t/t.cmn %s
// RUN: env KXC_TMP=%t/tmp sh -c 'kxcfrt %t/t.cmn; echo status=$?' | FileCheck %s --check-prefix=STATUS
// STATUS: status=7
// RUN: frt_msgdump %t/t.msg %t/t.cmn | FileCheck %s
// CHECK-NOT: 1:21:
// CHECK: 1:23: 2003
// CHECK-NEXT: 1:26: 2501
// CHECK-NEXT: 1:30: 2009
// CHECK-NEXT: 1:31: 2008
// CHECK-NEXT: 1:33: 2001
// CHECK-NEXT: 1:34: 2013
// CHECK-NEXT: 1:35: 2013
// CHECK-NEXT: 1:36: 2000
// CHECK-NEXT: 1:38: 2014
// CHECK-NEXT: counts: error=9 warning=0 info=0 source_line=38
int a;
#define ONE 1
#if nosuch
#endif
#if defined(ONE
#endif
#if 0 && 1 / 0
#elif 1 / 0
#endif
#if ONE
#else
#else
#elif 1
#endif
#ifdef ONE two
#endif
#endif
#bogus
#if 0
#bogus_but_skipped
