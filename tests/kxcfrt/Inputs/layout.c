/* Each check is an array whose bound is 1 when the layout is right and -1
   (message 2126) when it is not. */
#define CHECK(name, cond) typedef char name[(cond) ? 1 : -1]
struct ci { char c; int i; };
CHECK(ci_size, sizeof(struct ci) == 8);
/* a and b share one 4-byte int unit and c follows it; tail padding brings the size to 8. */
struct bf { int a:3; int b:5; char c; };
CHECK(bf_size, sizeof(struct bf) == 8);
/* The int field does not join the char unit but starts its own at offset 4. */
struct unit { char a:4; int b:4; };
CHECK(unit_size, sizeof(struct unit) == 8);
/* a and b fill 32 bits exactly, so c opens a second unit. */
struct full { unsigned a:16; unsigned b:16; unsigned c:1; };
CHECK(full_size, sizeof(struct full) == 8);
/* The zero-width field closes the unit, although b would still have fitted. */
struct closed { int a:3; int :0; int b:3; };
CHECK(closed_size, sizeof(struct closed) == 8);
union u { char c; int i:3; short s; };
CHECK(u_size, sizeof(union u) == 4);
/* The offsets are 0, 2 and 4, and the size rounds up to the alignment of 2. */
struct sh { char c; short s; char d; };
CHECK(sh_size, sizeof(struct sh) == 6);
struct nest { char c; struct sh s; };
CHECK(nest_size, sizeof(struct nest) == 8);
struct ll { char c; long long x; };
CHECK(ll_size, sizeof(struct ll) == LL_SIZE);
CHECK(double_size, sizeof(double) == DOUBLE_SIZE);
int matrix[2][3];
CHECK(matrix_size, sizeof matrix == 24 && sizeof matrix[1] == 12 && sizeof matrix[1][2] == 4);
char text[] = "abc";
CHECK(text_size, sizeof text == 4 && sizeof "hello" == 6);
int list[] = { 1, 2, 3, };
CHECK(list_size, sizeof list == 12);
/* The unbraced 5 and 6 fill a third element, giving 3 * 8 = 24 bytes. */
struct ci pairs[] = { { 1, 2 }, { 3, 4 }, 5, 6 };
CHECK(pairs_size, sizeof pairs == 24);
/* The last row is { 3, 0 }, so two rows of 8 bytes. */
int rows[][2] = { 1, 2, 3 };
CHECK(rows_size, sizeof rows == 16);
typedef struct ci *cip;
/* sizeof does not evaluate its operand, so the null pointer is never followed. */
CHECK(member_size, sizeof ((cip)0)->c == 1 && sizeof(cip) == 4);
enum small { A = -1, B = 100 };
CHECK(enum_size, sizeof(enum small) == ENUM_SIZE);
CHECK(cast_value, (unsigned char)300 == 44 && (signed char)200 == -56);
struct packed { char c; int i; };
CHECK(packed_size, sizeof(struct packed) == PACKED_SIZE);
