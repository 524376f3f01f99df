#ifndef CORVANE_BENCH_FONTPROGRAMFILES_H
#define CORVANE_BENCH_FONTPROGRAMFILES_H

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace benchfiles {

using Program = std::vector<unsigned char>;

// The bytes of every file below the folders with one of the extensions, in path order.
inline std::vector<Program> readFiles(const std::vector<std::string> &dirs, const std::vector<std::string> &extensions)
{
    std::vector<std::string> paths;
    for (const std::string &dir : dirs) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (std::find(extensions.begin(), extensions.end(), it->path().extension()) != extensions.end()) {
                paths.push_back(it->path());
            }
        }
    }
    std::sort(paths.begin(), paths.end());
    std::vector<Program> programs;
    for (const std::string &path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        const std::string s = out.str();
        programs.emplace_back(s.begin(), s.end());
    }
    return programs;
}

} // namespace benchfiles

#endif
