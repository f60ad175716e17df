/* Every loop reads a variable before and after a call that changes it: a
 * call taken to leave the variable alone would let the loop keep the old
 * value in a register. */
#include <stdio.h>
#include <string.h>

extern int g_direct, g_pointer, g_stored, g_depth, g_kept, g_seen, g_far, g_chain, g_mutual;
extern volatile int g_volatile;
/* Holds the address of bump_pointer, a static of calls_f.c, so the call through it changes
   g_pointer although no name here says so. */
extern void (*g_fn)(void);
void bump(void);
int counter(void);
void set_through(int *p);
void through_stored(void);
void poke_hidden(void);
int hidden_value(void);
void tick_volatile(void);
void recurse(int n);
/* Must agree with the definition in calls_f.c, as it is passed by value. */
struct pack {
    int v[6];
};
int change_copy(struct pack p);
int pack_and_number(struct pack p, int k);
void leave_alone(void);
int read_seen(void);
void chain_outer(void);
int mutual_a(int n);

/* Separate from the static of the same name in calls_f.c; bump_far_own changes that one and not
   this. */
static int own;
static void touch_own(void) { own += 7; }

/* statics of this unit reached through their address from the other unit:
 * one taken by an initializer, one by a body; and one no address reaches */
static int at_init;
/* Gives the other unit a way to at_init from the start, before any statement of main runs. */
int *g_at_init = &at_init;
static int at_body;
/* Its address is never taken, so no store through a pointer handed to the other unit can reach it. */
static int untaken;
void poke_at_init(void);
void hold(int *p);
void poke_held(void);
void bump_far_own(void);
int bounce(int n);
extern int g_put, g_maybe, g_incr, g_first;
void put(void);
void maybe_put(int c);
void incr(void);
void write_then_read(void);

static int w_own;
static void put_w_own(int c)
{
    /* With c zero the caller's value survives, so neither the old value nor 5 may be assumed after
       the call. */
    if (c)
        w_own = 5;
}

/* its static changes in the calls of itself below bounce */
int again(int n)
{
    /* One object shared by all activations, including those nested below bounce. */
    static int hits;
    int s, r;
    /* Saved before the nested calls, so s keeps this activation's number while hits moves on. */
    s = hits;
    hits++;
    r = bounce(n);
    /* Reads hits after the nested calls have raised it: the first again(1) has s 0, hits 2 and r
       12, which gives 14. */
    return s * 10 + hits + r;
}

int g_buffer[4];
char g_text[4] = "x";

int main(void)
{
    int i, s, local = 1, escaped = 2;
    struct pack p;

    for (s = 0, i = 0; i < 4; i++) { s += g_direct; bump(); }
    /* Reads on both sides of the call: the first trip adds 8 * 3 and then 10. */
    for (i = 0; i < 4; i++) { s += g_direct * 3; bump(); s += g_direct; }
    /* The store before the call is needed by bump, which makes 9 of the 7 on each trip. */
    for (i = 0; i < 4; i++) { g_direct = 7; bump(); s += g_direct; }
    printf("direct %d %d\n", s, g_direct);
    for (s = 0, i = 0; i < 4; i++) { s += g_pointer; g_fn(); }
    /* bump_pointer adds 5 to the 7 just stored, so each trip adds 12. */
    for (i = 0; i < 4; i++) { g_pointer = 7; g_fn(); s += g_pointer; }
    printf("pointer %d %d\n", s, g_pointer);
    for (s = 0, i = 0; i < 4; i++) s += counter() * 10 + counter();
    printf("static %d\n", s);
    for (s = 0, i = 0; i < 4; i++) { s += own; touch_own(); }
    for (i = 0; i < 4; i++) { own = 7; touch_own(); s += own; }
    printf("own %d %d\n", s, own);
    /* local is changed through its address, 1 to 10 to 19 to 28, so both reads must go to its
       current value. */
    for (s = 0, i = 0; i < 3; i++) { s += local; set_through(&local); s += local; }
    printf("through %d %d\n", s, local);
    for (s = 0, i = 0; i < 3; i++) { s += g_stored; through_stored(); }
    for (i = 0; i < 3; i++) { g_stored = 7; through_stored(); s += g_stored; }
    printf("stored %d %d\n", s, g_stored);
    /* hidden has no name in this unit, so its value is seen only through hidden_value. */
    for (s = 0, i = 0; i < 3; i++) { s += hidden_value(); poke_hidden(); s += hidden_value(); }
    printf("hidden %d\n", s);
    for (s = 0, i = 0; i < 3; i++) { s += g_volatile; tick_volatile(); s += g_volatile; }
    printf("volatile %d %d\n", s, g_volatile);
    /* recurse(i) adds i + 1 to g_depth, once per activation: it goes 0, 1, 3, 6. */
    for (s = 0, i = 0; i < 3; i++) { s += g_depth; recurse(i); s += g_depth; }
    for (i = 0; i < 3; i++) { g_depth = 7; recurse(i); s += g_depth; }
    printf("recursion %d %d\n", s, g_depth);
    for (i = 0; i < 6; i++) p.v[i] = i;
    /* The callee adds 100 to its copy and returns 102, while p.v[2] here stays 2. */
    s = change_copy(p);
    printf("copy %d %d\n", s, p.v[2]);
    printf("pack and number %d\n", pack_and_number(p, 5));
    for (s = 0, i = 0; i < 3; i++) { s += g_text[0]; strcpy(g_text, i ? "b" : "a"); s += g_text[0]; }
    printf("library %d %s\n", s, g_text);
    /* memset fills bytes, so each int holds i + 1 in every byte and the mask keeps just one of
       them. */
    for (s = 0, i = 0; i < 3; i++) { s += g_buffer[1]; memset(g_buffer, i + 1, sizeof g_buffer); s += g_buffer[1] & 0xff; }
    printf("memset %d\n", s);
    /* leave_alone changes g_far only, so g_kept is 3 at every read and s ends at 24. */
    for (g_kept = 3, s = 0, i = 0; i < 4; i++) { s += g_kept; leave_alone(); s += g_kept; }
    printf("kept %d %d\n", s, g_far);
    /* The call only reads g_seen; the change comes from the += 2 in the loop itself. */
    for (s = 0, i = 0; i < 4; i++) { s += g_seen; s += read_seen(); g_seen += 2; s += g_seen; }
    /* The 7 has to be in memory before the call, although 1 overwrites it right after; each trip
       adds 8. */
    for (i = 0; i < 4; i++) { g_seen = 7; s += read_seen(); g_seen = 1; }
    printf("seen %d %d\n", s, g_seen);
    for (s = 0, i = 0; i < 4; i++) { s += g_chain; chain_outer(); }
    for (i = 0; i < 4; i++) { g_chain = 7; chain_outer(); s += g_chain; }
    printf("chain %d %d\n", s, g_chain);
    /* Every second step of the recursion adds one: the arguments 2, 3, 4 and 5 add 1, 2, 2 and 3. */
    for (s = 0, i = 0; i < 4; i++) { s += g_mutual; mutual_a(i + 2); }
    for (i = 0; i < 4; i++) { g_mutual = 7; mutual_a(i + 2); s += g_mutual; }
    printf("mutual %d %d\n", s, g_mutual);
    for (s = 0, i = 0; i < 3; i++) { s += at_init; poke_at_init(); s += at_init; }
    for (i = 0; i < 3; i++) { at_init = 7; poke_at_init(); s += at_init; }
    printf("init-address %d %d\n", s, at_init);
    /* Must come before the first poke_held, which writes through the address stored here. */
    hold(&at_body);
    for (s = 0, i = 0; i < 3; i++) { s += at_body; poke_held(); s += at_body; }
    for (i = 0; i < 3; i++) { at_body = 7; poke_held(); s += at_body; }
    printf("body-address %d %d\n", s, at_body);
    /* Replaces the address of at_body, so the following pokes change escaped instead. */
    hold(&escaped);
    for (s = 0, i = 0; i < 3; i++) { s += escaped; poke_held(); s += escaped; }
    for (i = 0; i < 3; i++) { escaped = 7; poke_held(); s += escaped; }
    /* The pokes still add 3 to escaped, taking it from 10 to 19, while untaken keeps i. */
    for (i = 0; i < 3; i++) { untaken = i; poke_held(); s += untaken; }
    printf("escaped %d %d %d\n", s, escaped, untaken);
    /* The call adds 11 to the other unit's own, so this one stays 3 and s is 9. */
    for (s = 0, i = 0; i < 3; i++) { own = 3; bump_far_own(); s += own; }
    printf("other-own %d\n", s);
    for (s = 0, i = 0; i < 3; i++) s += again(i + 1);
    printf("again %d\n", s);
    for (s = 0, i = 0; i < 4; i++) { g_put = i; put(); s += g_put; }
    /* maybe_put writes only for odd i, so the trips add 0, 4, 2 and 4. */
    for (i = 0; i < 4; i++) { g_maybe = i; maybe_put(i & 1); s += g_maybe; }
    for (i = 0; i < 4; i++) { g_incr = i; incr(); s += g_incr; }
    /* The callee overwrites g_first before reading it, so the stored i + 9 is never seen and each
       trip adds 3. */
    for (i = 0; i < 4; i++) { g_first = i + 9; write_then_read(); s += g_first; }
    for (i = 0; i < 4; i++) { w_own = i; put_w_own(i & 1); s += w_own; }
    printf("writes %d %d %d %d %d %d\n", s, g_put, g_maybe, g_incr, g_first, w_own);
    return 0;
}
