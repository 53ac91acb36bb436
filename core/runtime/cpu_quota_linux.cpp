// The CPU quota of the control groups on Linux, found through the mount table
// (/proc/self/mountinfo) and the process's membership (/proc/self/cgroup).

#include "runtime/cpu_quota_linux.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace runtime::cgroup {
namespace {

namespace fs = std::filesystem;

// A mounted hierarchy: the group that is its root, and where it is mounted.
struct Mount {
    std::string root;
    fs::path point;
};

// A field of the mount table, whose space, tab, newline and backslash are written as octal
// escapes (\040).
std::string unescape(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char* digits = field.data() + i + 1;
            int value = 0;
            const auto [end, error] = std::from_chars(digits, digits + 3, value, 8);
            if (error == std::errc() && end == digits + 3) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool has_option(std::string_view options, std::string_view wanted) {
    for (std::size_t start = 0; start <= options.size();) {
        const std::size_t comma = std::min(options.find(',', start), options.size());
        if (options.substr(start, comma - start) == wanted)
            return true;
        start = comma + 1;
    }
    return false;
}

// The first mount of a cgroup2 hierarchy (`v2`), or of the cgroup v1 hierarchy that holds the
// cpu controller.
std::optional<Mount> find_mount(const fs::path& mountinfo, bool v2) {
    std::ifstream table(mountinfo);
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::vector<std::string> before;
        std::string field;
        while (fields >> field && field != "-")
            before.push_back(field);
        std::string type, source, options;
        if (before.size() < 5 || !(fields >> type >> source >> options))
            continue;
        if (v2 ? type == "cgroup2" : type == "cgroup" && has_option(options, "cpu"))
            return Mount{unescape(before[3]), unescape(before[4])};
    }
    return std::nullopt;
}

// The process's group in the hierarchy that /proc/self/cgroup lists as `0::` (v2) or with the
// cpu controller (v1).
std::optional<std::string> find_group(const fs::path& membership, bool v2) {
    std::ifstream groups(membership);
    for (std::string line; std::getline(groups, line);) {
        const std::size_t first = line.find(':');
        const std::size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string_view controllers =
            std::string_view(line).substr(first + 1, second - first - 1);
        if (v2 ? line.compare(0, second + 1, "0::") == 0 : has_option(controllers, "cpu"))
            return line.substr(second + 1);
    }
    return std::nullopt;
}

std::optional<long long> read_number(std::istream& in) {
    std::string word;
    long long value = 0;
    if (!(in >> word))
        return std::nullopt;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

std::optional<std::size_t> processors_for(std::optional<long long> quota,
                                          std::optional<long long> period) {
    if (!quota || !period || *quota <= 0 || *period <= 0)
        return std::nullopt;
    return static_cast<std::size_t>((*quota + *period - 1) / *period);
}

// The quota of one group: cpu.max holds "max" or the quota, then the period.
std::optional<std::size_t> group_quota(const fs::path& group, bool v2) {
    if (v2) {
        std::ifstream limit(group / "cpu.max");
        const std::optional<long long> quota = read_number(limit);
        return processors_for(quota, read_number(limit));
    }
    std::ifstream quota(group / "cpu.cfs_quota_us");
    std::ifstream period(group / "cpu.cfs_period_us");
    return processors_for(read_number(quota), read_number(period));
}

std::optional<std::size_t> hierarchy_quota(const ProcessFiles& files, bool v2) {
    const std::optional<Mount> mount = find_mount(files.mountinfo, v2);
    const std::optional<std::string> group = find_group(files.membership, v2);
    if (!mount || !group)
        return std::nullopt;
    // The group's path counts from the hierarchy's root; the mount shows the part below its
    // own root (a container's, for example).
    fs::path below = *group;
    if (const fs::path root = mount->root; root != "/") {
        const fs::path relative = below.lexically_relative(root);
        below = relative.empty() || *relative.begin() == ".." ? fs::path("/") : "/" / relative;
    }
    std::optional<std::size_t> smallest;
    for (fs::path step = below.lexically_normal();; step = step.parent_path()) {
        const fs::path folder = mount->point / step.relative_path();
        if (const std::optional<std::size_t> quota = group_quota(folder, v2))
            smallest = std::min(smallest.value_or(*quota), *quota);
        if (step == step.root_path() || step.empty())
            return smallest;
    }
}

} // namespace

std::optional<std::size_t> cpu_quota_processors(const ProcessFiles& files) {
    const std::optional<std::size_t> v2 = hierarchy_quota(files, true);
    const std::optional<std::size_t> v1 = hierarchy_quota(files, false);
    if (v2 && v1)
        return std::min(*v2, *v1);
    return v2 ? v2 : v1;
}

} // namespace runtime::cgroup
