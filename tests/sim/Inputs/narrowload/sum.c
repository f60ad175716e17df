/* Unsigned bytes and halfwords loaded and summed. */
unsigned char b[4];
unsigned short h[4];
int sum(int i) { return b[i] + h[i]; }
