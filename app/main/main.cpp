#include "Version.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("TessaroNet Version %s\n", TESSARONET_VERSION);
            return 0;
        }
    }
    std::printf("TessaroNet Version %s\n", TESSARONET_VERSION);
    std::printf("The connection manager window is not built yet; the modem library is.\n");
    return 0;
}
