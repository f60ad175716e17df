#pragma pack 1
struct s {
    char c;
    int i;
    short h;
};
#pragma unpack
int get(struct s *p) { return p->i; }
int geth(struct s *p) { return p->h; }
void set(struct s *p, int v) { p->i = v; }
