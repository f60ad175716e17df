/* The output routines and the exit status. */
#include "out.h"

int main(void)
{
    put_str("hello\n");
    put_hex(0x1234abcdu);
    return 7;
}
