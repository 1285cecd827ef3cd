// SPDX-License-Identifier: GPL-3.0-or-later
// The folders of the source tree include one another one way only: the
// platform layer at the bottom, the library above it, then the program's
// folders in their order, the windows and main at the top. The graph is read
// from the #include lines themselves, so a new include that goes the wrong
// way fails here, with the chain of includes that makes it wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;

// One include between two folders: the first one found is the example shown.
struct Include {
    std::string file;  // the including file, from the top of the tree
    int line = 0;
    std::string target;  // the included file, from the top of the tree
    std::string Text() const { return file + ":" + std::to_string(line) + " includes " + target; }
};

// Folder -> folder it includes -> the first include that does it.
using FolderGraph = std::map<std::string, std::map<std::string, Include>>;

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The quoted includes of every source under `tops` that name a file of the
// tree (by its path from the top, or beside the including file); the others
// are the system's or the build's.
FolderGraph ReadIncludes(const fs::path& root, const std::vector<std::string>& tops) {
    static const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    FolderGraph graph;
    for (const std::string& top : tops) {
        if (!fs::is_directory(root / top)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp")) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& path : files) {
            const std::string file = path.lexically_relative(root).generic_string();
            const std::string folder = FolderOf(file);
            graph[folder];
            std::ifstream in(path);
            std::string text;
            std::smatch m;
            for (int line = 1; std::getline(in, text); ++line) {
                if (!std::regex_search(text, m, quoted)) continue;
                fs::path target = m[1].str();
                if (!fs::exists(root / target)) target = fs::path(folder) / target;
                if (!fs::exists(root / target)) continue;
                const std::string name = target.lexically_normal().generic_string();
                const std::string to = FolderOf(name);
                if (to != folder) graph[folder].emplace(to, Include{file, line, name});
            }
        }
    }
    return graph;
}

// Every group of folders that include one another, with one chain of
// includes around it: "a, b include one another: a -> b (a/x.h:3 includes
// b/y.h) -> a (...)". Empty when there is none.
std::vector<std::string> Cycles(const FolderGraph& graph) {
    // Tarjan's strongly connected components: each with more than one
    // folder holds a cycle.
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> onStack;
    std::vector<std::vector<std::string>> components;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        onStack.insert(v);
        if (auto it = graph.find(v); it != graph.end()) {
            for (const auto& [w, include] : it->second) {
                if (!index.count(w)) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (onStack.count(w)) {
                    low[v] = std::min(low[v], index[w]);
                }
            }
        }
        if (low[v] != index[v]) return;
        std::vector<std::string> component;
        std::string w;
        do {
            w = stack.back();
            stack.pop_back();
            onStack.erase(w);
            component.push_back(w);
        } while (w != v);
        if (component.size() > 1) components.push_back(component);
    };
    for (const auto& [v, edges] : graph)
        if (!index.count(v)) visit(v);

    std::vector<std::string> chains;
    for (const std::vector<std::string>& component : components) {
        const std::set<std::string> members(component.begin(), component.end());
        const std::string start = *members.begin();
        // The shortest way from `start` back to itself inside the component.
        std::map<std::string, std::string> cameFrom;
        std::vector<std::string> queue{start};
        bool closed = false;
        for (size_t i = 0; i < queue.size() && !closed; ++i) {
            for (const auto& [w, include] : graph.at(queue[i])) {
                if (!members.count(w) || cameFrom.count(w)) continue;
                cameFrom[w] = queue[i];
                if (w == start) {
                    closed = true;
                    break;
                }
                queue.push_back(w);
            }
        }
        std::vector<std::string> path{start};
        for (std::string at = cameFrom[start]; at != start; at = cameFrom[at]) path.push_back(at);
        path.push_back(start);
        std::reverse(path.begin() + 1, path.end() - 1);
        std::string chain;
        for (const std::string& member : members) chain += (chain.empty() ? "" : ", ") + member;
        chain += " include one another: " + path[0];
        for (size_t i = 1; i < path.size(); ++i)
            chain += " -> " + path[i] + " (" + graph.at(path[i - 1]).at(path[i]).Text() + ")";
        chains.push_back(chain);
    }
    return chains;
}

// The order of the folders, bottom first: a folder includes the ones below
// it and, without a cycle, the others of its own level. A name ending in "/"
// stands for that folder and every folder in it (platform/tools); "program"
// alone is main's.
const std::vector<std::vector<std::string>> kLevels = {
    {"platform/"},
    {"library/"},
    {"program/ui"},
    {"program/dates", "program/log", "program/filelist"},
    {"program/search", "program/actions", "program/timer"},
    {"program/settings"},
    {"program/app"},
    {"program/windows"},
    {"program"},
};

// The level of a folder; -1 for one the order does not name.
int LevelOf(const std::string& folder) {
    for (size_t level = 0; level < kLevels.size(); ++level) {
        for (const std::string& name : kLevels[level]) {
            const bool tree = name.ends_with('/');
            if (tree ? folder + "/" == name || folder.starts_with(name) : folder == name)
                return static_cast<int>(level);
        }
    }
    return -1;
}

// Includes that go up the order, and folders the order does not know.
std::vector<std::string> AgainstTheOrder(const FolderGraph& graph) {
    std::vector<std::string> faults;
    for (const auto& [from, edges] : graph) {
        const int level = LevelOf(from);
        if (level < 0) {
            faults.push_back(from + " has no place in the order of the folders");
            continue;
        }
        for (const auto& [to, include] : edges) {
            const int above = LevelOf(to);
            if (above > level)
                faults.push_back(from + " includes " + to + ", which is above it (" +
                                 include.Text() + ")");
        }
    }
    return faults;
}

// Includes of program/ from the library's side (or the platform layer's).
std::vector<std::string> LibraryReachesProgram(const FolderGraph& graph) {
    std::vector<std::string> faults;
    for (const auto& [from, edges] : graph) {
        if (from.starts_with("program")) continue;
        for (const auto& [to, include] : edges)
            if (to == "program" || to.starts_with("program/")) faults.push_back(include.Text());
    }
    return faults;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

const std::vector<std::string> kTops = {"platform", "library", "program"};

TEST(IncludeGraph, FoldersIncludeOneAnotherOneWayOnly) {
    const FolderGraph graph = ReadIncludes(QUARN_SOURCE_DIR, kTops);
    // The reading found the tree: the program's folders include the port.
    ASSERT_TRUE(graph.count("program/search"));
    ASSERT_TRUE(graph.at("program/search").count("program/ui"));

    EXPECT_EQ(Lines(Cycles(graph)), "") << "folders that include one another";
    EXPECT_EQ(Lines(LibraryReachesProgram(graph)), "") << "the library's side reaches program/";
    EXPECT_EQ(Lines(AgainstTheOrder(graph)), "");
}

TEST(IncludeGraph, ACycleAnUpwardIncludeAndAnUnknownFolderAreShownWithTheirIncludes) {
    testing_support::Fixture fx;
    const fs::path root = fx.Outside("tree");
    const auto write = [&](const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    };
    write("program/log/log.h", "#pragma once\n");
    write("program/log/log.cpp",
          "#include \"program/log/log.h\"\n#include <string>\n  #  include "
          "\"program/settings/run.h\"\n");
    write("program/settings/run.h", "#pragma once\n");
    write("program/settings/run.cpp", "#include \"run.h\"\n#include \"../log/log.h\"\n");
    write("program/extra/x.h", "#include \"program/ui/none.h\"\n");
    write("library/tools/find.cpp",
          "// #include \"program/log/log.h\"\n#include \"program/log/log.h\"\n");

    const FolderGraph graph = ReadIncludes(root, kTops);
    EXPECT_EQ(Cycles(graph),
              (std::vector<std::string>{
                  "program/log, program/settings include one another: "
                  "program/log -> program/settings (program/log/log.cpp:3 includes "
                  "program/settings/run.h) -> program/log (program/settings/run.cpp:2 includes "
                  "program/log/log.h)"}));
    EXPECT_EQ(LibraryReachesProgram(graph),
              (std::vector<std::string>{"library/tools/find.cpp:2 includes program/log/log.h"}));
    EXPECT_EQ(
        AgainstTheOrder(graph),
        (std::vector<std::string>{"library/tools includes program/log, which is above it "
                                  "(library/tools/find.cpp:2 includes program/log/log.h)",
                                  "program/extra has no place in the order of the folders",
                                  "program/log includes program/settings, which is above it "
                                  "(program/log/log.cpp:3 includes program/settings/run.h)"}));
}

}  // namespace
