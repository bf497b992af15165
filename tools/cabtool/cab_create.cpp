#include "tools/cabtool/cab_create.h"

#include <cstdio>

namespace cabx {

int CreateCommand(const std::vector<std::string>&) {
    std::fprintf(stderr, "cabtool: create is not available yet\n");
    return 1;
}

}  // namespace cabx
