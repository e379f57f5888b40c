/*
 * Gives a test a private scratch folder under the system temporary folder, which lives exactly as
 * long as its TempFolder. The constructor draws names until it creates one that did not exist, and
 * the destructor removes it with everything in it. The byte helpers write and read whole files in
 * binary.
 */
#pragma once

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vistrel::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder
{
public:
    TempFolder()
    {
        // Shared by every instance, so two folders made in one run differ even when the random
        // number repeats.
        static std::atomic<unsigned> counter{0};
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            m_path =
                base / ("vistrel-test-" + std::to_string(std::random_device{}()) + "-" + std::to_string(++counter));
            // Returns false when the name already exists, and the loop then tries another; other
            // failures throw.
            if (std::filesystem::create_directory(m_path)) {
                break;
            }
        }
    }
    ~TempFolder()
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

    // Names of everything in the folder, to see that no temporary file stayed behind.
    std::vector<std::string> names() const { return namesIn(m_path); }
    static std::vector<std::string> namesIn(const std::filesystem::path& folder)
    {
        std::vector<std::string> result;
        std::error_code missing;
        // A missing folder leaves the iterator at its end, giving an empty list instead of an
        // exception.
        for (const auto& item : std::filesystem::directory_iterator(folder, missing)) {
            result.push_back(item.path().filename().string());
        }
        std::sort(result.begin(), result.end());
        return result;
    }

private:
    std::filesystem::path m_path;
};

inline void writeBytes(const std::filesystem::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace vistrel::testing
