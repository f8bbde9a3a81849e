// embed <built front-end folder> <output .cpp>
#include <cstdio>

#include "embed.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: embed <dist folder> <output.cpp>\n");
        // Status 2 means wrong usage, and status 1 means any failure after that.
        return 2;
    }
    auto files = embed::read_folder(argv[1]);
    if (!files) {
        std::fprintf(stderr, "embed: %s\n", files.error().c_str());
        return 1;
    }
    // An empty folder gets its own message, pointing at a front end that has not been built.
    if (files->empty()) {
        std::fprintf(stderr, "embed: %s holds no files; build the front end first\n", argv[1]);
        return 1;
    }
    auto table = embed::build_table(*files);
    if (!table) {
        std::fprintf(stderr, "embed: %s\n", table.error().c_str());
        return 1;
    }
    // The whole source is rendered in memory first, so nothing is written unless the table was
    // built.
    if (auto written = embed::write_output(argv[2], embed::render_source(*table)); !written) {
        std::fprintf(stderr, "embed: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
