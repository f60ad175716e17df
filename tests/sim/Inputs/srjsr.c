/* sr_jsr from an interrupt function, to a function and through a function
 * pointer, with a value kept across the calls: the start-up enters h as an
 * interrupt would.  main returns 42 when both calls ran. */
#pragma interrupt h(bank)
void h(void);
void f(void);
void enter_h(void);
int hits, lvl = 3;
void (*fp)(void) = f;
void f(void) { hits += 10; }
void h(void)
{
    int keep = hits + 1;
    _builtin_sr_jsr(f, 5);
    _builtin_sr_jsr(fp, lvl);
    hits += keep;
}
int main(void)
{
    enter_h();
    return hits == 21 ? 42 : hits;
}
