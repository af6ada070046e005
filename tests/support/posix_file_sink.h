// An archive written to a POSIX file, for the native tests and the benchmark.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/zip_writer.h"

// Every write names its offset, so appends and rewrites need no seeking.
class PosixFileSink : public zip::ArchiveSink {
 public:
  explicit PosixFileSink(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644)) {}
  ~PosixFileSink() override {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  bool Append(const void* data, size_t size) override {
    bool done = WriteAt(end_, data, size);
    end_ += size;
    return done;
  }
  bool Rewrite(uint64_t offset, const void* data, size_t size) override { return WriteAt(offset, data, size); }
  bool CutBack(uint64_t size) override {
    end_ = size;
    return ftruncate(fd_, static_cast<off_t>(size)) == 0;
  }

 private:
  bool WriteAt(uint64_t offset, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = pwrite(fd_, p, size, static_cast<off_t>(offset));
      if (n <= 0) return false;
      p += n;
      offset += static_cast<uint64_t>(n);
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  int fd_;
  uint64_t end_ = 0;
};
