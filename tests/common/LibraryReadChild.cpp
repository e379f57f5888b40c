// Reads the library file named by its argument with the reader that the argument before it names
// ("view": the main program's, "copy": the library manager's), and ends. Started by the library
// tests, which take the peak memory of this process from the kernel when it has ended.
#include "common/LibraryFile.h"

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        return 2;
    }
    std::size_t entries = 0;
    if (std::strcmp(argv[1], "view") == 0) {
        entries = vistrel::loadLibraryFile(argv[2]).view.entries.size();
    } else if (std::strcmp(argv[1], "copy") == 0) {
        entries = vistrel::readLibraryFile(argv[2]).entries.size();
    } else {
        return 2;
    }
    std::printf("%zu\n", entries);
    return 0;
}
