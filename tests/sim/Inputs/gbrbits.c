/* One-bit fields set and cleared by the byte operations on GBR memory:
 * of a gbr_base1 structure in $G1, past a $G0 of more than 127 bytes, and of
 * a gbr_base structure that lies 128 bytes into $G0 (both offsets loaded as
 * words from the pool: MOV #imm would make 128 negative) and, with
 * -logic_gbr, of a plain static (its offset a long of the pool).  main
 * returns 42 when every byte is right. */
#pragma gbr_base(low, pad)
#pragma gbr_base1(high)
struct bits { unsigned a:1, b:1, c:6; };
int pad[32];
struct bits low = {0, 0, 3};
struct bits high = {0, 1, 5};
static struct bits plain;
static void set_all(void) { high.a = 1; high.b = 0; low.b = 1; plain.a = 1; plain.b = 1; }
static void clear_some(void) { high.a = 0; plain.a = 0; }
int main(void)
{
    int bad = 0;
    set_all();
    if (high.a != 1 || high.b != 0 || high.c != 5 || low.a != 0 || low.b != 1 || low.c != 3 || plain.a != 1 || plain.b != 1)
        bad |= 1;
    clear_some();
    if (high.a != 0 || high.c != 5 || plain.a != 0 || plain.b != 1 || pad[0] != 0)
        bad |= 2;
    return bad ? bad : 42;
}
