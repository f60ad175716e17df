/* Bytes at fixed addresses (#pragma address) changed and tested in place
 * through GBR under -logic_gbr (GBR holds the start of $G0, which lies far
 * from them): the offset from GBR of each is its address less the start of
 * $G0.  main returns 42 when every value is right. */
#pragma address port=0x00006000
unsigned char port;
#pragma address flags=0x00006001
unsigned char flags;
#pragma gbr_base(near)
unsigned char near = 0x11;

void change(void)
{
    port |= 0x30;
    port &= 0xF7;
    port ^= 0x81;
    flags |= 0x04;
    near |= 0x80;
}

int tests(void)
{
    int r = 0;
    if ((port & 0x80) != 0) r |= 1;
    if ((port & 0x08) == 0) r |= 2;
    if ((flags & 0x04) != 0) r |= 4;
    return r;
}

int main(void)
{
    port = 0x0F;
    flags = 0x40;
    change();
    if (port != 0xB6) return 1;
    if (flags != 0x44) return 2;
    if (near != 0x91) return 3;
    if (tests() != 7) return 4;
    return 42;
}
