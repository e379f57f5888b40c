// Stands in for a companion program: appends its own file name and each of its arguments, exactly
// as received, to "arguments.log" in the application folder (its own folder, or the one above
// "Help"), and ends. Fields end with a unit separator, starts with a record separator.

#include <filesystem>
#include <fstream>

int main(int argc, char* argv[])
{
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::path folder = self.parent_path();
    if (folder.filename() == "Help") {
        folder = folder.parent_path();
    }
    std::ofstream log(folder / "arguments.log", std::ios::app | std::ios::binary);
    log << self.filename().string() << '\x1f';
    for (int i = 1; i < argc; ++i) {
        log << argv[i] << '\x1f';
    }
    log << '\x1e';
    return log ? 0 : 1;
}
