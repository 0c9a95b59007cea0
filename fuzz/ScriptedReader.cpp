// Stands in for velmor-reader in the frame-decoding fuzz target: sends the bytes of the
// file it is given, as they are, then ends its side of the conversation.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f)
        return 1;
    std::vector<char> buf(64 * 1024);
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
        const char* p = buf.data();
        while (n > 0) {
            const ssize_t w = ::write(STDOUT_FILENO, p, n);
            if (w <= 0)
                return 3;
            p += w;
            n -= size_t(w);
        }
    }
    std::fclose(f);
    // Standard input and output share one socket: shutting down the sending half tells
    // the parent that nothing more comes. The requests it still sends are taken until it
    // has been quiet for a moment, so that it meets an ended reader, not a stalled one.
    ::shutdown(STDOUT_FILENO, SHUT_WR);
    char sink[4096];
    pollfd p{STDIN_FILENO, POLLIN, 0};
    while (::poll(&p, 1, 20) > 0 && ::read(STDIN_FILENO, sink, sizeof sink) > 0) {
    }
    return 0;
}
