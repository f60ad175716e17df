/* Each procedure reaches at most a few globals by name, and main in aggr_main.c checks which of
   its values survive the call. */
struct rec { int a, b; double d; };
extern struct rec gs;
extern double gd, gd2;
extern int garr[4];
static int count;
static struct rec proto = {20, 21, 2.5};
void touch_other(void) { count = count + 1; }
int read_rec(void) { return gs.a + gs.b; }
void set_b(int v) { gs.b = v; }
/* Overwrites all three members, so nothing the caller stored in gs before the call is left. */
void fill_rec(void) { gs = proto; }
void set_d(double v) { gd = v; }
void scale_d(void) { gd2 = gd * 2.0; }
void set_elem(int i, int v) { garr[i] = v; }
