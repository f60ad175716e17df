/* Statics of a unit whose calls reach code outside the interprocedural
 * run (the library's strcpy and strlen, and outside.c, compiled on its
 * own): that code names no static of the run, so a call leaves alone what
 * no procedure it can call back changes (kept); it calls back the exported
 * procedures by name (tick) and writes where a pointer it is given leads
 * (zeroed). */
#include <stdio.h>
#include <string.h>

static int kept;
static int ticked;
static int zeroed;
static char text[8];

void tick(void) { ++ticked; }

void outside_nothing(void);
void outside_calls_tick(void);
void outside_clear(int *p);

int main(void)
{
    kept = 7;
    ticked = 1;
    zeroed = 5;
    strcpy(text, "ab");
    outside_nothing();
    printf("kept %d\n", kept);
    outside_calls_tick();
    printf("kept %d ticked %d\n", kept, ticked);
    outside_clear(&zeroed);
    printf("zeroed %d text %d\n", zeroed, (int)strlen(text));
    return kept - 7;
}
