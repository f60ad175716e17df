/* A byte ring buffer for a serial driver and a message queue of
   fixed-size slots with priorities, as an interrupt handler and a main
   loop share them. */
#define RING_SIZE 64            /* a power of two */
#define RING_MASK (RING_SIZE - 1)
#define MSG_SLOTS 8
#define MSG_PAYLOAD 12

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;

/* head is the next slot to write and tail the next to read; ring_put advances the first and
   ring_get the second. Equal indices mean empty, so one slot stays unused and the ring holds 63
   bytes. */
struct ring {
    volatile u16 head;
    volatile u16 tail;
    u8 data[RING_SIZE];
    u32 dropped;
};

static void ring_init(struct ring *r)
{
    r->head = r->tail = 0;
    r->dropped = 0;
}

static unsigned ring_count(const struct ring *r)
{
    /* The mask undoes the wrap: head 2 and tail 62 differ by -60, and -60 & 63 is 4. */
    return (unsigned)(r->head - r->tail) & RING_MASK;
}

static int ring_full(const struct ring *r) { return ring_count(r) == RING_SIZE - 1; }
static int ring_empty(const struct ring *r) { return r->head == r->tail; }

static int ring_put(struct ring *r, u8 byte)
{
    if (ring_full(r)) {
        r->dropped++;
        return 0;
    }
    /* The byte is stored before head advances, because a slot counts as readable once head has
       passed it. */
    r->data[r->head] = byte;
    r->head = (u16)((r->head + 1) & RING_MASK);
    return 1;
}

/* Returns int so that the byte 0xFF stays distinct from -1, which means empty. */
static int ring_get(struct ring *r)
{
    int c;
    if (ring_empty(r))
        return -1;
    c = r->data[r->tail];
    r->tail = (u16)((r->tail + 1) & RING_MASK);
    return c;
}

/* Stops at the first byte refused and returns how many went in. That byte adds one to dropped;
   those after it are not tried. */
static unsigned ring_write(struct ring *r, const u8 *src, unsigned n)
{
    unsigned done = 0;
    while (done < n && ring_put(r, src[done]))
        done++;
    return done;
}

static unsigned ring_read(struct ring *r, u8 *dst, unsigned max)
{
    unsigned n = 0;
    int c;
    /* The room in dst is tested first, so no byte is taken from the ring without a place to put
       it. */
    while (n < max && (c = ring_get(r)) >= 0)
        dst[n++] = (u8)c;
    return n;
}

/* Peeks at the byte OFFSET places after the oldest one, -1 past the end. */
static int ring_peek(const struct ring *r, unsigned offset)
{
    if (offset >= ring_count(r))
        return -1;
    return r->data[(r->tail + offset) & RING_MASK];
}

/* Message queue: slots chained into a free list and one list per
   priority; each list keeps its head and tail index. */
enum msg_prio { PRIO_LOW, PRIO_NORMAL, PRIO_HIGH, PRIO_COUNT };

struct message {
    u16 id;
    u8 prio;
    u8 length;
    u8 payload[MSG_PAYLOAD];
    /* Index of the next slot, -1 at the end. It is explicitly signed, since plain char may be
       unsigned and would then fail the tests for a negative index. */
    signed char next;
};

struct msg_list { signed char head, tail; u16 count; };

struct msg_queue {
    struct message slot[MSG_SLOTS];
    struct msg_list free_list;
    struct msg_list ready[PRIO_COUNT];
    u32 posted, taken, refused;
};

static void list_init(struct msg_list *l)
{
    l->head = l->tail = -1;
    l->count = 0;
}

/* Slot i must not be on another list, because its next link is overwritten here. */
static void list_append(struct msg_queue *q, struct msg_list *l, int i)
{
    q->slot[i].next = -1;
    if (l->tail < 0)
        l->head = (signed char)i;
    else
        q->slot[(int)l->tail].next = (signed char)i;
    l->tail = (signed char)i;
    l->count++;
}

static int list_take(struct msg_queue *q, struct msg_list *l)
{
    int i = l->head;
    if (i < 0)
        return -1;
    l->head = q->slot[i].next;
    /* When the last slot leaves, tail must be reset too, or the next append would link to a slot
       no longer on the list. */
    if (l->head < 0)
        l->tail = -1;
    l->count--;
    return i;
}

void mq_init(struct msg_queue *q)
{
    int i;
    list_init(&q->free_list);
    for (i = 0; i < PRIO_COUNT; i++)
        list_init(&q->ready[i]);
    for (i = 0; i < MSG_SLOTS; i++)
        list_append(q, &q->free_list, i);
    q->posted = q->taken = q->refused = 0;
}

int mq_post(struct msg_queue *q, unsigned id, enum msg_prio prio,
            const void *data, unsigned length)
{
    const u8 *src = (const u8 *)data;
    struct message *m;
    int i;
    unsigned k;
    /* The free slot is taken last, after the arguments have passed, so a refused request does not
       lose a slot. Every refusal counts in refused. */
    if (prio >= PRIO_COUNT || length > MSG_PAYLOAD || (i = list_take(q, &q->free_list)) < 0) {
        q->refused++;
        return -1;
    }
    m = &q->slot[i];
    m->id = (u16)id;
    m->prio = (u8)prio;
    m->length = (u8)length;
    for (k = 0; k < length; k++)
        m->payload[k] = src[k];
    /* The slot joins the ready list once its contents are complete. Appending here and taking from
       the head keeps messages of one priority in order. */
    list_append(q, &q->ready[prio], i);
    q->posted++;
    return i;
}

/* Takes the oldest message of the highest priority; copies it out. */
int mq_take(struct msg_queue *q, struct message *out)
{
    int p, i;
    for (p = PRIO_COUNT - 1; p >= 0; --p) {
        /* The message is copied out before its slot goes back to the free list, where a later post
           may reuse it. */
        if ((i = list_take(q, &q->ready[p])) >= 0) {
            *out = q->slot[i];
            list_append(q, &q->free_list, i);
            q->taken++;
            return 1;
        }
    }
    return 0;
}

unsigned mq_pending(const struct msg_queue *q)
{
    unsigned n = 0;
    const struct msg_list *l = q->ready, *end = q->ready + PRIO_COUNT;
    for (; l != end; ++l)
        n += l->count;
    return n;
}

static struct ring rx_ring, tx_ring;
static struct msg_queue main_queue;

/* Gathers bytes from the receive ring into frames "<len> <bytes...>"
   and posts each complete frame. */
static void frame_pump(void)
{
    /* These are static so that a frame split over several calls continues where it stopped; want
       == 0 means a length byte is expected next. */
    static u8 frame[MSG_PAYLOAD];
    static unsigned have, want;
    int c;
    while ((c = ring_get(&rx_ring)) >= 0) {
        if (want == 0) {
            want = (unsigned)c;
            have = 0;
            /* A length of zero or above the payload size leaves want at 0, so the following byte
               is read as a length. */
            if (want > MSG_PAYLOAD)
                want = 0;
            continue;
        }
        frame[have++] = (u8)c;
        /* A complete frame is posted with its length in the id, and the top bit of its first byte
           selects high priority. If the queue refuses it, the frame is dropped and want still
           returns to 0. */
        if (have == want) {
            (void)mq_post(&main_queue, 0x100 + have, frame[0] & 0x80 ? PRIO_HIGH : PRIO_NORMAL,
                          frame, have);
            want = 0;
        }
    }
}

int ringq_selftest(void)
{
    /* Three frames: "abc", the pair 0x81 0x02, and "z". The top bit of 0x81 makes the second one
       high priority, so it is taken first, and the other two leave "abcz" for the echo. */
    static const u8 input[] = { 3, 'a', 'b', 'c', 2, 0x81, 0x02, 1, 'z' };
    struct message m;
    u8 echo[16];
    int bad = 0;
    unsigned n;
    ring_init(&rx_ring);
    ring_init(&tx_ring);
    mq_init(&main_queue);
    n = ring_write(&rx_ring, input, sizeof input);
    bad += n != sizeof input;
    bad += ring_peek(&rx_ring, 1) != 'a';
    frame_pump();
    bad += mq_pending(&main_queue) != 3;
    bad += !mq_take(&main_queue, &m) || m.prio != PRIO_HIGH || m.length != 2;
    while (mq_take(&main_queue, &m))
        ring_write(&tx_ring, m.payload, m.length);
    n = ring_read(&tx_ring, echo, sizeof echo);
    bad += n != 4 || echo[0] != 'a' || echo[3] != 'z';
    return bad;
}
