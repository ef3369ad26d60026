#include "caminhos.h"

#include <cstdio>
#include <exception>

int main()
{
    try {
        init_data_paths();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
