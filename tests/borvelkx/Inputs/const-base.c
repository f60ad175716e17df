/* Device registers at constant addresses, reached through a structure
 * pointer: the base is a number and the member offset its displacement. */
struct regs { int ctrl; int pad[3]; int data; char bytes[64]; };
#define NEAR ((volatile struct regs *)0xFFFFFF80)
#define LOW16 ((volatile struct regs *)0xFFFF7FF0)
#define WIDE ((volatile struct regs *)0x12345600)
#define SHORT ((volatile struct regs *)0x00007FF0)
int near_data(void) { return NEAR->data; }
int low16_data(void) { return LOW16->data; }
int wide_data(void) { return WIDE->data; }
int short_byte(void) { return SHORT->bytes[28]; }
