/* Checks object and alias facts about x, *p and t, or about i under PLAIN_LOCAL; p may point to x
   or y, and q points to the local t. */
void orvel_assert(const char *, ...);
int x, y;
int f(int c)
{
    int i = c, t = 1, *p = &x, *q = &t;
    if (c)
        p = &y;
#ifdef PLAIN_LOCAL
    orvel_assert("object", i, "IsAliasWithAny");
#else
    orvel_assert("object", x, "IsAliasWithAny");
    orvel_assert("object", *p, "IsAliasWithAny");
    orvel_assert("object", t, "IsGlobalObject");
    orvel_assert("object", t, "IsAliasWithAny");
    orvel_assert("alias", *p, x);
#endif
    *p = i;
    *q = 2;
    return x + y + i + t;
}
