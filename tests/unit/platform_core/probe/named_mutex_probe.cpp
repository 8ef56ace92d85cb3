// Creates a named mutex in the host given by the environment and reports through its exit
// code: 0 a new name, 1 an existing one, 2 failure. With "hold" it keeps the mutex after
// printing "held" until standard input closes or it is killed.

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/kernel.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    plat::HANDLE mutex = plat::CreateMutex(argv[1]);
    if (!mutex) return 2;
    int result = plat::GetLastError() == plat::ERROR_ALREADY_EXISTS ? 1 : 0;
    if (argc > 2 && std::strcmp(argv[2], "hold") == 0) {
        std::printf("held %d\n", result);
        std::fflush(stdout);
        char c;
        while (read(0, &c, 1) > 0) {
        }
    }
    return result;
}
