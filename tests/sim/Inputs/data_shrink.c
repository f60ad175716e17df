/* Stores into a byte keep only the low eight bits. */
unsigned char a, b, c;
char d, e;
int i;
void f(void)
{
    c = a + b;
    d = e + i;
    c = a + 300;
    c = a / b;
    c = a >> 3;
    if ((a & 0x81) == 0x80)
        i = 1;
}
