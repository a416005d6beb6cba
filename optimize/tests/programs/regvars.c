/* expect 00000090 144: locals in registers. walk_sum adds v + 1 over the
   five values before the 0 (4 9 2 7 5): 27 + 5 = 32; copy_until copies
   them into buf and counts 5; depth adds buf[0..4] through four recursive
   calls: 27; many calls bump on the first four values (5 + 10 + 3 + 8 =
   26) with four pointers live across the calls and adds the values again
   (4 + 9 + 2 + 7 = 22): 48; condasg keeps x = a when the && stops early
   (4 + 9 = 13) and takes x = b when it does not (9 + 10 = 19): 32. In all
   32 + 5 + 27 + 48 + 32 = 144. */
int data[6] = {4, 9, 2, 7, 5, 0};
int buf[8];

int bump(int v)
{
    return v + 1;
}

int walk_sum(int *p)
{
    int s = 0;
    while (*p) {
        s += bump(*p);
        p++;
    }
    return s;
}

int copy_until(int *dst, int *src)
{
    int *d;
    int *s;
    int n = 0;
    d = dst;
    s = src;
    while (*s) {
        *d++ = *s++;
        n++;
    }
    *d = 0;
    return n;
}

int depth(int *p, int n)
{
    int *q;
    int r;
    if (n == 0)
        return *p;
    q = p;
    q++;
    r = depth(q, n - 1);
    return r + *p;
}

int many(int a)
{
    int *p1, *p2, *p3, *p4;
    int t;
    p1 = &data[0];
    p2 = &data[1];
    p3 = &data[2];
    p4 = &data[3];
    t = bump(*p1);
    t += bump(*p2);
    t += bump(*p3);
    t += bump(*p4);
    t += *p1 + *p2 + *p3 + *p4 + a;
    return t;
}

int condasg(int *a, int *b, int c)
{
    int *x;
    int *z;
    int t;
    x = a;
    z = b;
    t = *z;
    if (c && (x = b))
        t++;
    return *x + t;
}

int main(void)
{
    int r;
    r = walk_sum(data);
    r += copy_until(buf, data);
    r += depth(buf, 4);
    r += many(0);
    r += condasg(data, data + 1, 0);
    r += condasg(data, data + 1, 1);
    return r;
}
