/* q->p->...->v of 11 links over one structure */
struct s { struct s *p; int v; };
int f(struct s *q)
{
    return q->p->p->p->p->p->p->p->p->p->p->p->v;
}
