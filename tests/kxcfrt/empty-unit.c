// An empty source gives the intermediate files of an empty unit: the IL
// stream holds a unit-start and a unit-end record (kind, file, line, list).
// RUN: rm -rf %t && mkdir -p %t/tmp
// RUN: printf "" > %t/t.c
// RUN: kxtest_cmn source %t/t.cmn %t/t.c
// RUN: env KXC_TMP=%t/tmp sh -c 'kxcfrt %t/t.cmn; echo status=$?' | FileCheck %s --check-prefix=STATUS
// STATUS: status=1
// RUN: od -An -tx1 -v %t/t.ila | FileCheck %s --check-prefix=ILA
// ILA: 00 01 00 00 00 00 00 00 00 00 00 01 01 00 00 00
// ILA-NEXT: 00 00 00 00 00 00
// ILA-EMPTY:
// RUN: wc -c < %t/t.sym | FileCheck %s --check-prefix=ZERO
// RUN: wc -c < %t/t.int | FileCheck %s --check-prefix=ZERO
// RUN: wc -c < %t/t.swi | FileCheck %s --check-prefix=ZERO
// ZERO: {{^ *0$}}
// RUN: frt_msgdump %t/t.msg %t/t.cmn | FileCheck %s --check-prefix=MSG
// MSG: no messages
// MSG: counts: error=0 warning=0 info=0 source_line=0
// RUN: ls %t/tmp | count 0
