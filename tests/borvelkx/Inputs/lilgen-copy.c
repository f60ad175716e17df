struct S { int a[25]; };
struct S x, y;
void cp(void) { x = y; }
