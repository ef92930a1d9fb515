// An output file written under a temporary name beside its final one and renamed only when
// complete, so that a failed or interrupted run leaves nothing under the final name.
#pragma once

#include <string>

class PendingFile {
public:
    // The temporary name is ".NAME.partial-PID" in the final file's folder.
    explicit PendingFile(std::string finalPath);
    // Removes the temporary file unless it was committed.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& temporaryPath() const { return temporaryPath_; }
    const std::string& finalPath() const { return finalPath_; }

    // Renames the temporary file to the final name; false if that fails.
    bool commit();

private:
    std::string finalPath_;
    std::string temporaryPath_;
    bool committed_ = false;
};
