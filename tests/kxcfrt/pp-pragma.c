// The preprocess-only form passes #pragma lines on, each on a line of its
// own at its place, so that the compiler reading the output still sees them;
// a #pragma in an excluded group is dropped with the group.
// RUN: rm -rf %t && mkdir -p %t/tmp
// RUN: kxtest_cmn source %t/t.cmn %s
// RUN: env KXC_TMP=%t/tmp not kxcfrt -E -o %t/t.i %t/t.cmn
// RUN: FileCheck %s --match-full-lines < %t/t.i
// CHECK: int before;
// CHECK: #pragma interrupt handler(vect=5)
// CHECK: void handler(void);
// CHECK: #pragma section  DATA
// CHECK: int after = 3
// CHECK: ;
// CHECK: #pragma endofunit
// CHECK-NOT: skipped
int before;
#pragma interrupt handler(vect=5)
void handler(void);
#define N 3
#pragma section  DATA
int after = N
#if 0
#pragma skipped
#endif
;
#pragma endofunit
