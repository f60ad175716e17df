/* sr_jsr from an interrupt function with a register bank, with a constant
 * and a computed level, and through a function pointer; set_imask and a strcpy of a literal are expanded
 * in line. */
void f(void);
char buf[16];
int lvl;
void (*fp)(void);
#pragma interrupt h(bank)
void h(void)
{
    _builtin_sr_jsr(f, 5);
    _builtin_sr_jsr(f, lvl);
    _builtin_sr_jsr(fp, 2);
}
void g(void)
{
    _builtin_set_imask(3);
    _builtin_strcpy(buf, "hello");
}
