#pragma once
// A project's folder of its own per test and process (under the system's temporary folder),
// removed again at the end.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace builder_tests {

class ProjectFolder {
public:
    // kind names the test file's folders ("setup_project"), name the test's own.
    ProjectFolder(std::string_view kind, const std::string& name)
        : root_(std::filesystem::temp_directory_path() /
                ("vt_" + std::string(kind) + "_" + name + "_" + std::to_string(getpid()))) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~ProjectFolder() { std::filesystem::remove_all(root_); }
    ProjectFolder(const ProjectFolder&) = delete;
    ProjectFolder& operator=(const ProjectFolder&) = delete;

    void Write(const std::string& relative, const std::string& contents) const {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
    }
    std::string Project() const { return (root_ / "app.setup").string(); }
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace builder_tests
