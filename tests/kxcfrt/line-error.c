// #error reports 2600 with the string; bad #line forms report 2001 and 2018
// and leave the numbering unchanged.
// RUN: rm -rf %t && mkdir -p %t/tmp
// RUN: kxtest_cmn source %t/t.cmn %s
// RUN: env KXC_TMP=%t/tmp sh -c 'kxcfrt %t/t.cmn; echo status=$?' | FileCheck %s --check-prefix=STATUS
// STATUS: status=7
// RUN: frt_msgdump %t/t.msg %t/t.cmn | FileCheck %s
// CHECK: 1:17: 2018
// CHECK: 1:18: 2001
// CHECK: 1:19: 2001
// CHECK: 1:20: 2001
// CHECK: 1:21: 2600 "stopped here"
// CHECK: 1:22: 2001
// CHECK: 2:100: 2600 "renamed"
// CHECK: counts: error=7
int a;
#line 0
#line 010
#line x
#line 5 "name" extra
#error "stopped here"
#error stopped
#line 100 "other.c"
#error "renamed"
