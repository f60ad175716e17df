/* strcpy and strcmp builtins of arrays: the runtime routines copy and
 * compare; each right result adds its bit to the exit status. */
char src[8] = "hello", buf[8], other[8] = "help";
int main(void)
{
    int ok = 0;
    _builtin_strcpy(buf, src);
    if (buf[0] == 'h' && buf[4] == 'o' && buf[5] == 0) ok += 1;
    if (_builtin_strcmp(buf, src) == 0) ok += 2;
    if (_builtin_strcmp(buf, other) < 0) ok += 4;
    return ok;
}
