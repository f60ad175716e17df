/* Every loop reads a variable before and after a call that changes it: a
 * call taken to leave the variable alone would let the loop keep the old
 * value in a register. */
#include <stdio.h>
#include <string.h>

extern int g_direct, g_pointer, g_stored, g_depth;
extern volatile int g_volatile;
extern void (*g_fn)(void);
void bump(void);
int counter(void);
void set_through(int *p);
void through_stored(void);
void poke_hidden(void);
int hidden_value(void);
void tick_volatile(void);
void recurse(int n);
struct pack {
    int v[6];
};
int change_copy(struct pack p);

static int own;
static void touch_own(void) { own += 7; }

int g_buffer[4];
char g_text[4] = "x";

int main(void)
{
    int i, s, local = 1;
    struct pack p;

    for (s = 0, i = 0; i < 4; i++) { s += g_direct; bump(); }
    for (i = 0; i < 4; i++) { s += g_direct * 3; bump(); s += g_direct; }
    printf("direct %d %d\n", s, g_direct);
    for (s = 0, i = 0; i < 4; i++) { s += g_pointer; g_fn(); }
    printf("pointer %d %d\n", s, g_pointer);
    for (s = 0, i = 0; i < 4; i++) s += counter() * 10 + counter();
    printf("static %d\n", s);
    for (s = 0, i = 0; i < 4; i++) { s += own; touch_own(); }
    printf("own %d %d\n", s, own);
    for (s = 0, i = 0; i < 3; i++) { s += local; set_through(&local); s += local; }
    printf("through %d %d\n", s, local);
    for (s = 0, i = 0; i < 3; i++) { s += g_stored; through_stored(); }
    printf("stored %d %d\n", s, g_stored);
    for (s = 0, i = 0; i < 3; i++) { s += hidden_value(); poke_hidden(); s += hidden_value(); }
    printf("hidden %d\n", s);
    for (s = 0, i = 0; i < 3; i++) { s += g_volatile; tick_volatile(); s += g_volatile; }
    printf("volatile %d %d\n", s, g_volatile);
    for (s = 0, i = 0; i < 3; i++) { s += g_depth; recurse(i); s += g_depth; }
    printf("recursion %d %d\n", s, g_depth);
    for (i = 0; i < 6; i++) p.v[i] = i;
    s = change_copy(p);
    printf("copy %d %d\n", s, p.v[2]);
    for (s = 0, i = 0; i < 3; i++) { s += g_text[0]; strcpy(g_text, i ? "b" : "a"); s += g_text[0]; }
    printf("library %d %s\n", s, g_text);
    for (s = 0, i = 0; i < 3; i++) { s += g_buffer[1]; memset(g_buffer, i + 1, sizeof g_buffer); s += g_buffer[1] & 0xff; }
    printf("memset %d\n", s);
    return 0;
}
