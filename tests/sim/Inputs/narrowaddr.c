/* Narrowed addresses of plain symbols in static data: each initial value
 * equals the same cast done at run time; main returns 42 when all do. */
int y[4];
char c1 = (char)&y;
short s1 = (short)&y;
unsigned char c2 = (unsigned char)&y[1];
unsigned short s2 = (unsigned short)&y[2];
long l1 = (unsigned short)&y;
long l2 = (unsigned char)&y[3];
long l3 = (short)&y[1];
long l4 = (signed char)&y;
short s3 = (signed char)&y[1];
int main(void)
{
    int bad = 0;
    if (c1 != (char)&y || s1 != (short)&y) bad |= 1;
    if (c2 != (unsigned char)&y[1] || s2 != (unsigned short)&y[2]) bad |= 2;
    if (l1 != (unsigned short)&y || l2 != (unsigned char)&y[3]) bad |= 4;
    if (l3 != (short)&y[1] || l4 != (signed char)&y || s3 != (signed char)&y[1]) bad |= 8;
    return bad ? bad : 42;
}
