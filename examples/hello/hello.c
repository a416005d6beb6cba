/* hello.c: prints a greeting through the host port and returns 0. */
extern void putc_port(int c);

static const char message[] = "Hello from the VRX chain!\n";

int main(void)
{
    const char *p;

    for (p = message; *p != '\0'; ++p)
        putc_port(*p);
    return 0;
}
