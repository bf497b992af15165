#pragma once
// The target folder of an extraction. Files are created below it without following any link
// met on the way: a folder part that is a link (or not a folder) stops the file, and a link,
// a hard-linked file or a read-only file that carries a member's name is replaced, never
// written through. Nothing outside the target folder changes.
#include <string>

namespace extract {

class OutputTree {
public:
    OutputTree() = default;
    ~OutputTree();
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;

    // Creates the folder when missing. False with a reason.
    bool Open(const std::string& folder, std::string& error);
    // A new file for the member name (safe, "\" or "/" between folders): a file descriptor
    // open for writing, or -1 with a reason. The folders on the way are created.
    int Create(const std::string& name, std::string& error);
    // Removes the file last created (a partial file after a failure).
    void RemoveLast();
    // The path of the file last created, for messages.
    const std::string& LastPath() const { return lastPath_; }

private:
    std::string folder_;
    std::string lastPath_;
#ifndef _WIN32
    int Descend(const std::string& parent, std::string& error);
    int rootFd_ = -1;
    int parentFd_ = -1;        // the folder of the last file, kept for the next one
    std::string parentName_;   // its path below the root, "" for the root itself
    std::string lastBase_;
#endif
};

// The system's text for the last error (errno).
std::string SystemErrorText();

}  // namespace extract
