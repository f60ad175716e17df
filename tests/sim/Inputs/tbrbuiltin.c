/* Builtins beside a call through the TBR table: set_tbr and get_tbr become
 * instructions, not calls, so they have no table entry to import. */
extern int peer_twice(int);
int calls(void *p)
{
    _builtin_set_tbr(p);
    return peer_twice((int)_builtin_get_tbr());
}
