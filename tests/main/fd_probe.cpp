// Started in place of a restarted process: prints its argument count and its open descriptors.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char**) {
    DIR* listing = opendir("/proc/self/fd");
    if (listing == nullptr) return 1;
    std::vector<int> open_fds;
    while (const dirent* entry = readdir(listing)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != dirfd(listing)) open_fds.push_back(fd);
    }
    closedir(listing);
    std::sort(open_fds.begin(), open_fds.end());
    std::printf("argc=%d fds=", argc);
    for (std::size_t i = 0; i < open_fds.size(); ++i) std::printf(i == 0 ? "%d" : ",%d", open_fds[i]);
    std::printf("\n");
    return 0;
}
