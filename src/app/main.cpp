// Lumira: payment middleware beside the cash register.
#include "shared/Define.h"

#include <cstdio>

int main() {
    std::printf("Lumira %s\n", HeaderConstants::programVersion.c_str());
    return 0;
}
