/* Only static uninitialized data in the named section. */
#pragma section Slow
static int later[4];
int put(int i, int v)
{
    later[i] = v;
    return later[0];
}
