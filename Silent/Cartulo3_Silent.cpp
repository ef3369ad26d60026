#include "caminhos.h"
#include "entrada.h"

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    try {
        init_data_paths();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return run_importer(argc, argv);
}
