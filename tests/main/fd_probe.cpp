// Started in place of a restarted process: prints its argument count, its open descriptors and
// how many children (running or not yet reaped) it inherited.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int children() {
    int count = 0;
    DIR* processes = opendir("/proc");
    if (processes == nullptr) return -1;
    while (const dirent* entry = readdir(processes)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
        std::ifstream stat{std::string{"/proc/"} + entry->d_name + "/stat"};
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...; comm may hold spaces and parentheses.
        const auto end_of_name = line.rfind(')');
        if (end_of_name == std::string::npos) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(line.c_str() + end_of_name + 1, " %c %d", &state, &parent) == 2 && parent == getpid()) ++count;
    }
    closedir(processes);
    return count;
}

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
    std::printf(" children=%d\n", children());
    return 0;
}
