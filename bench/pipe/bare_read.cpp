// The floor for redirected input through a pipe: one read(2) of one byte at a time until the end,
// as the editor reads (it takes only the bytes it uses). Prints the number of bytes read.
#include <cerrno>
#include <cstdio>
#include <unistd.h>

int main() {
    unsigned long long count = 0;
    unsigned char byte = 0;
    for (;;) {
        const ssize_t got = ::read(0, &byte, 1);
        if (got == 1) {
            ++count;
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    std::printf("%llu\n", count);
    return 0;
}
