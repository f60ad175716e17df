#pragma regsave (f1, f2
#pragma regsave f3 f4
#pragma regsave (f5) x
#pragma regsave ,
#pragma regsave f6,
#pragma entry e1(sp=)
#pragma entry e2(sq=4)
#pragma entry e3(sp=4
#pragma noregsave 12
#pragma address 5
#pragma address a1 0x10
#pragma align4 g1
#pragma global_register gr1
#pragma interrupt i1(sp=0x100 bank)
#pragma interrupt i2(tn=3
#pragma abs16 (v1, v2)
#pragma stacksize
#pragma stacksize 64 x
#pragma pack
#pragma unpack 4
#define NAME f7
#pragma regsave NAME
void f1(void) { }
void f5(void) { }
void NAME(void) { }
#pragma regsave "abc" "def", x
#pragma interrupt f9(sp="x")
#pragma section "s"
char *s = "hello" "world";
