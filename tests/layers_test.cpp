// The layers' dependency rule, checked on what the build really compiles: every
// compile command of the tree (compile_commands.json) names its target, its include
// roots and its source. A target may see only the layers below its own, and the
// Qt-free layers no Qt at all, not even through a header of theirs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "codec/json.h"

namespace {

namespace fs = std::filesystem;

struct LayerRule {
    std::vector<std::string> folders;  // project folders the target may include from
    bool qtFree = false;
};

// Product targets by name; tests are free to see what they test.
const std::map<std::string, LayerRule>& rules() {
    static const std::map<std::string, LayerRule> table = {
        {"kb_codec", {{"codec"}, true}},
        {"kb_protocol", {{"codec", "protocol"}, true}},
        {"kb_services", {{"codec", "protocol", "services"}, true}},
        {"kb_services_fakes", {{"codec", "protocol", "services"}, true}},
        {"kb_shell_rules", {{"codec", "protocol", "services", "shell"}, true}},
        {"kb_shell_native", {{"codec", "protocol", "services", "shell"}, true}},
        {"kb_shell", {{"codec", "protocol", "services", "shell"}, false}},
        {"kb_shell_client", {{"codec", "protocol", "shell_client"}, false}},
        {"kb_local_store", {{"codec", "views/common"}, true}},
        {"kb_capture_core", {{"codec", "protocol", "views/capture"}, true}},
        {"kb_text_rules", {{"views/capture/ocr"}, true}},
        {"kb_text_recognition", {{"views/capture/ocr"}, true}},
        {"kestrelbay-text", {{"views/capture/ocr"}, true}},
        {"kb_views", {{"codec", "protocol", "shell_client", "views"}, false}},
        {"codec_bench", {{"codec"}, false}},
        {"capture_bench", {{"codec", "protocol", "services"}, true}},
        {"export_bench", {{"codec", "protocol", "shell_client", "views"}, false}},
        {"text_bench", {{"views/capture/ocr"}, false}},
        // Drives the face on the tests' fake shell, which runs the real command table.
        {"annotation_bench",
         {{"codec", "protocol", "shell_client", "views", "shell", "services"}, false}},
    };
    return table;
}

// The layer folders that sit under the build tree's include roots.
const std::set<std::string>& layerRoots() {
    static const std::set<std::string> roots = {"codec",        "protocol", "services", "shell",
                                                "shell_client", "views",    "tools"};
    return roots;
}

// The quoted project includes and the angle-bracket Qt includes of one file.
struct Includes {
    std::vector<std::string> project;
    bool qt = false;
};

Includes includesOf(const fs::path& file) {
    static const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
    static const std::regex angled(R"re(^\s*#\s*include\s*<(Q[A-Za-z]*|qcoro[^>]*)>)re");
    Includes out;
    std::ifstream in(file);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, quoted))
            out.project.push_back(m[1].str());
        else if (std::regex_search(line, m, angled))
            out.qt = true;
    }
    return out;
}

struct Command {
    std::string target;
    fs::path file;
    std::vector<std::string> includeRoots;
    bool seesQt = false;
};

std::optional<std::string> targetOf(const std::string& command) {
    static const std::regex output(R"(-o \S*CMakeFiles/([A-Za-z0-9_.+-]+)\.dir/)");
    std::smatch m;
    if (!std::regex_search(command, m, output)) return std::nullopt;
    return m[1].str();
}

std::vector<Command> readCommands(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = kb::json::parse(text.str());
    if (!parsed || !parsed->isArray()) return {};
    std::vector<Command> out;
    for (const kb::json::Value& entry : parsed->asArray()) {
        const kb::json::Value* command = entry.find("command");
        const kb::json::Value* file = entry.find("file");
        if (!command || !file || !command->isString() || !file->isString()) continue;
        Command c;
        c.target = targetOf(command->asString()).value_or("");
        c.file = file->asString();
        std::istringstream words(command->asString());
        std::string word;
        bool nextIsRoot = false;
        while (words >> word) {
            if (nextIsRoot) {
                c.includeRoots.push_back(word);
                nextIsRoot = false;
            } else if (word == "-I" || word == "-isystem") {
                nextIsRoot = true;
            } else if (word.starts_with("-I")) {
                c.includeRoots.push_back(word.substr(2));
            }
        }
        for (const std::string& root : c.includeRoots)
            if (root.find("qt6") != std::string::npos || root.find("qcoro") != std::string::npos)
                c.seesQt = true;
        // A unity build compiles a few sources as one generated file that includes them by
        // their full paths: each of them is checked as a source of its own.
        if (c.file.parent_path().filename() == "Unity") {
            for (const std::string& member : includesOf(c.file).project) {
                Command one = c;
                one.file = member;
                out.push_back(std::move(one));
            }
            continue;
        }
        out.push_back(std::move(c));
    }
    return out;
}

bool within(const std::string& header, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(),
                       [&](const std::string& f) { return header.starts_with(f + "/"); });
}

// Every project header a source reaches, with the first file that includes it.
std::map<std::string, std::string> reachedHeaders(const fs::path& source, const fs::path& root,
                                                  bool& reachesQt) {
    std::map<std::string, std::string> reached;
    std::vector<std::pair<fs::path, std::string>> todo{{source, source.string()}};
    reachesQt = false;
    while (!todo.empty()) {
        auto [file, name] = todo.back();
        todo.pop_back();
        const Includes includes = includesOf(file);
        reachesQt = reachesQt || includes.qt;
        for (const std::string& header : includes.project) {
            const fs::path beside = file.parent_path() / header;
            const fs::path fromRoot = root / header;
            // A generated header (the build settings) or one beside its includer.
            if (!fs::exists(fromRoot)) continue;
            if (fs::exists(beside) && beside != fromRoot) continue;
            if (reached.emplace(header, name).second) todo.emplace_back(fromRoot, header);
        }
    }
    return reached;
}

class Layers : public ::testing::Test {
  protected:
    const fs::path root = KB_SOURCE_DIR;
    const std::vector<Command> commands =
        readCommands(fs::path(KB_BUILD_DIR) / "compile_commands.json");
};

TEST_F(Layers, eachTargetIncludesOnlyTheLayersBelowItsOwn) {
    ASSERT_FALSE(commands.empty()) << "no compile_commands.json in " << KB_BUILD_DIR;
    std::set<std::string> checked;
    for (const Command& c : commands) {
        auto rule = rules().find(c.target);
        if (rule == rules().end()) continue;
        checked.insert(c.target);
        SCOPED_TRACE(c.target + ": " + c.file.string());
        bool reachesQt = false;
        for (const auto& [header, from] : reachedHeaders(c.file, root, reachesQt)) {
            if (header.starts_with("kestrelbay/")) continue;  // the build settings
            EXPECT_TRUE(within(header, rule->second.folders))
                << header << " (included by " << from << ")";
        }
        if (rule->second.qtFree) {
            EXPECT_FALSE(reachesQt) << "a Qt header is reached";
            EXPECT_FALSE(c.seesQt) << "Qt is on the include path";
        }
    }
    EXPECT_TRUE(checked.contains("kb_codec"));
    EXPECT_TRUE(checked.contains("kb_services"));
}

TEST_F(Layers, eachIncludeRootIsALayerOfTheTargetAndNoTargetSeesTheWholeTree) {
    ASSERT_FALSE(commands.empty());
    const fs::path layers = fs::path(KB_BUILD_DIR) / "layers";
    for (const Command& c : commands) {
        SCOPED_TRACE(c.target + ": " + c.file.string());
        for (const std::string& included : c.includeRoots) {
            const fs::path path = fs::weakly_canonical(included);
            EXPECT_NE(path, fs::weakly_canonical(root)) << "the whole source tree is on the path";
            auto rule = rules().find(c.target);
            if (rule == rules().end()) continue;
            const fs::path relative = path.lexically_relative(fs::weakly_canonical(layers));
            if (relative.empty() || relative.begin()->string() == "..") continue;
            const std::string layer = relative.begin()->string();
            if (!layerRoots().contains(layer)) continue;
            const bool allowed = std::any_of(
                rule->second.folders.begin(), rule->second.folders.end(),
                [&](const std::string& f) { return f == layer || f.starts_with(layer + "/"); });
            EXPECT_TRUE(allowed) << "include root of layer " << layer;
        }
    }
}

}  // namespace
