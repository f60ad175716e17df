/* Code outside the interprocedural run: compiled on its own and linked
 * with the run's units. */
void tick(void);

void outside_nothing(void) {}
void outside_calls_tick(void) { tick(); }
void outside_clear(int *p) { *p = 0; }
void outside_each(void (*f)(int), int n)
{
    int i;
    for (i = 1; i <= n; i++) f(i);
}
