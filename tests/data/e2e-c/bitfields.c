/* Bit-fields: unsigned fields packed into words, values wrapping to their
   width on assignment, increments and compound assignments of fields,
   fields beside ordinary members, initialized fields, and fields read
   through a pointer. */
#include "out.h"

struct flags {
    unsigned ready : 1;
    unsigned mode : 3;
    unsigned count : 5;
    unsigned level : 7;
};

struct mixed {
    int before;
    unsigned lo : 4;
    unsigned hi : 4;
    int after;
};

struct flags preset = { 1, 5, 17, 100 };

static void show_flags(const char *name, const struct flags *f)
{
    put_str(name);
    putchar('=');
    put_uint(f->ready);
    putchar(',');
    put_uint(f->mode);
    putchar(',');
    put_uint(f->count);
    putchar(',');
    put_uint(f->level);
    putchar('\n');
}

static unsigned id(unsigned v) { return v; }

int main(void)
{
    struct flags f;
    struct mixed m;
    int i;

    show_flags("preset", &preset);
    f.ready = 0;
    f.mode = 0;
    f.count = 0;
    f.level = 0;
    show_flags("cleared", &f);
    f.mode = id(9);          /* 9 in 3 bits is 1 */
    f.count = id(31);
    f.level = id(200);       /* 200 in 7 bits is 72 */
    f.ready = id(2);         /* 2 in 1 bit is 0 */
    show_flags("wrapped", &f);
    f.count++;               /* 31 + 1 wraps to 0 */
    f.mode += 6;             /* 1 + 6 */
    f.level -= 80;           /* 72 - 80 wraps to 120 */
    f.ready = !f.ready;
    show_flags("stepped", &f);
    f.mode |= 0;
    f.level &= 0x0F;
    f.count ^= 0x15;
    show_flags("logic", &f);

    m.before = -1;
    m.after = -2;
    m.lo = 0;
    m.hi = 0;
    for (i = 0; i < 20; i++) {
        m.lo++;
        m.hi += 3;
    }
    show("m.lo", (long)m.lo);
    show("m.hi", (long)m.hi);
    show("m.before", m.before);
    show("m.after", m.after);
    show("sum", (long)(m.lo + m.hi * 16));
    show("test", preset.count > 16 && preset.mode == 5);
    return 0;
}
