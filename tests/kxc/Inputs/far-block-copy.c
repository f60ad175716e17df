/* Word copies of structures into frame slots past the move displacement's
 * reach: the third copy lands 80 bytes and more above the stack pointer. */
struct big { int w[10]; };
extern void use(struct big *, struct big *, struct big *);

void copies(const struct big *p)
{
    struct big a, b, c;
    a = *p;
    b = a;
    c = a;
    use(&a, &b, &c);
}
