// An empty source gives the intermediate files of an empty unit: the IL
// stream holds a unit-start and a unit-end record (kind, file, line, list);
// the symbol file only the records of the built-in functions, the first
// `_builtin_asm`, number 1, mode 2.
// RUN: rm -rf %t && mkdir -p %t/tmp
// RUN: printf "" > %t/t.c
// RUN: kxtest_cmn source %t/t.cmn %t/t.c
// RUN: env KXC_TMP=%t/tmp sh -c 'kxcfrt %t/t.cmn; echo status=$?' | FileCheck %s --check-prefix=STATUS
// STATUS: status=1
// RUN: od -An -tx1 -v %t/t.ila | FileCheck %s --check-prefix=ILA
// ILA: 00 01 00 00 00 00 00 00 00 00 00 01 01 00 00 00
// ILA-NEXT: 00 00 00 00 00 00
// ILA-EMPTY:
// RUN: od -An -tx1 -v -N24 %t/t.sym | FileCheck %s --check-prefix=SYM
// SYM: 01 00 00 00 02 0c 00 00 00 5f 62 75 69 6c 74 69
// SYM-NEXT: 6e 5f 61 73 6d 82 00 00
// RUN: wc -c < %t/t.int | FileCheck %s --check-prefix=ZERO
// RUN: wc -c < %t/t.swi | FileCheck %s --check-prefix=ZERO
// ZERO: {{^ *0$}}
// RUN: frt_msgdump %t/t.msg %t/t.cmn | FileCheck %s --check-prefix=MSG
// MSG: no messages
// MSG: counts: error=0 warning=0 info=0 source_line=0
// RUN: ls %t/tmp | count 0
