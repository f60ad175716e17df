/* Copies structures of different alignment through pointers, and one into a member of a global. */
struct two { int a, b; };
struct halves { short x, y; };
#pragma pack 1
/* Packed to 1, i stands at offset 1 and the size is 1 + 4 + 2 + 1 = 8. */
struct tight { char c; int i; short h; char d; };
#pragma unpack
void copy_two(struct two *d, struct two *s) { *d = *s; }
void copy_halves(struct halves *d, struct halves *s) { *d = *s; }
void copy_tight(struct tight *d, struct tight *s) { *d = *s; }
struct holder { int k; struct two t; } h;
void copy_member(struct two *s) { h.t = *s; }
