#pragma regsave f
#pragma noregalloc f
#pragma noregsave f
#pragma entry e(sp=0x1003)
#pragma entry e
#pragma entry e2
#pragma tbr t1(sn=tb1), t2(sn=tb1), t3, t4, t5(ov=1020)
#pragma tbr t6(ov=1024)
#pragma tbr t7(ov=6)
#pragma tbr t1
#pragma align4 a1=loop
#pragma align4 a1=loop
#pragma align4 a1=all
#pragma align4 a2=sometimes
#pragma ifunc fi
#pragma regsave _builtin_nop
#pragma inline t1
#pragma isr s1
int f(void) { return 0; }
void e(void) { }
void t1(void) { }
void t2(void) { }
void t3(void) { }
void t4(void) { }
void t5(void) { }
void a1(void) { }
void fi(void) { }
int e2;
