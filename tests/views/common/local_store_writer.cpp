// Writes a burst of values into a local store and acknowledges each one on standard
// output once the store has returned from the write; the durability test kills it
// with SIGKILL somewhere in the middle.
//   local_store_writer PATH COUNT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "views/common/local_store.h"

// Every value is long and carries its number throughout, so a torn one shows.
std::string valueFor(unsigned long n) {
    std::string value;
    while (value.size() < 6000) value += "value-" + std::to_string(n) + ";";
    return value;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    auto store = kb::views::LocalStore::open(argv[1]);
    if (!store->persistent()) return 3;
    const unsigned long count = std::strtoul(argv[2], nullptr, 10);
    for (unsigned long n = 0; n < count; ++n) {
        const std::string value = valueFor(n);
        if (!store->set("burst." + std::to_string(n), value)) return 4;
        if (!store->set("burst.last", value)) return 4;
        std::printf("%lu\n", n);
        std::fflush(stdout);
    }
    return 0;
}
