/*
 * Output goes to a sibling name that either commit moves into place or the destructor deletes.
 */
#include "capture/pending_file.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

PendingFile::PendingFile(std::string finalPath) : finalPath_(std::move(finalPath)) {
    const std::filesystem::path final(finalPath_);
    // Process 4242 writes out/film.mp4 as out/.film.mp4.partial-4242; sharing the folder lets a
    // plain rename finish the job.
    std::string name = ".";
    name += final.filename().string();
    name += ".partial-";
    name += std::to_string(getpid());
    temporaryPath_ = (final.parent_path() / name).string();
}

PendingFile::~PendingFile() {
    if (!committed_) {
        std::remove(temporaryPath_.c_str());
    }
}

bool PendingFile::commit() {
    committed_ = std::rename(temporaryPath_.c_str(), finalPath_.c_str()) == 0;
    return committed_;
}
