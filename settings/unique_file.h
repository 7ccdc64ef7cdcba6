#ifndef SETTINGS_UNIQUE_FILE_H
#define SETTINGS_UNIQUE_FILE_H

#include <cstdio>
#include <memory>

// A C stream closed when its owner goes, also when an exception passes: an open file cannot
// be removed or replaced.
struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

typedef std::unique_ptr<std::FILE, FileCloser> UniqueFile;

#endif
