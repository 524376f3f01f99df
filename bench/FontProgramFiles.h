#ifndef CORVANE_BENCH_FONTPROGRAMFILES_H
#define CORVANE_BENCH_FONTPROGRAMFILES_H

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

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

// The reference beside the library's parsers: FreeType opening every program and closing it again, for each
// iteration of the benchmark. Skips the benchmark when there are no programs or no FreeType.
inline void openEachWithFreeType(benchmark::State &state, const std::vector<Program> &programs)
{
    FT_Library library;
    if (programs.empty() || FT_Init_FreeType(&library) != 0) {
        state.SkipWithError("no font programs or no FreeType");
        return;
    }
    for (auto _ : state) {
        for (const Program &p : programs) {
            FT_Face face;
            if (FT_New_Memory_Face(library, p.data(), static_cast<FT_Long>(p.size()), 0, &face) == 0) {
                benchmark::DoNotOptimize(face->num_glyphs);
                FT_Done_Face(face);
            }
        }
    }
    FT_Done_FreeType(library);
}

} // namespace benchfiles

#endif
