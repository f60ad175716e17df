/* Checks object and alias facts: p holds the address of x, so *p and x name one object, while a is
   a local. */
void orvel_assert(const char *, ...);
int x;
int f(void)
{
    int a = 1, b = 2, *p = &x;
#ifdef UNRELATED
    orvel_assert("alias", a, b);
#else
    orvel_assert("alias", *p, x);
    orvel_assert("object", x, "IsGlobalObject");
    orvel_assert("object", a, "IsSomethingElse");
#endif
    return a + b + *p;
}
