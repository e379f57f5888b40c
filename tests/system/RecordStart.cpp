// Stands in for a program of the system in process tests: appends one line to "started.log"
// beside itself, holding its arguments separated by tabs, and ends.

#include <filesystem>
#include <fstream>

int main(int argc, char* argv[])
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::ofstream log(self.parent_path() / "started.log", std::ios::app);
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            log << '\t';
        }
        log << argv[i];
    }
    log << '\n';
    return log ? 0 : 1;
}
