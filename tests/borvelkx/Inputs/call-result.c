/* Converts call results of four narrow types to the type of each destination. */
signed char sc(void);
unsigned char uc(void);
short ss(void);
unsigned short us(void);
int i;
unsigned short u;
long l;
void f(void)
{
    i = sc();
    /* A negative result wraps in u: -1 is stored as 65535. */
    u = sc();
    l = us();
    i = ss() + uc();
}
