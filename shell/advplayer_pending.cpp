// PENDING: the program shell replaces this.
#include <cstdio>
int AdvPlayerMain(int, char**) {
    std::fprintf(stderr, "advplayer: not built yet\n");
    return 2;
}
