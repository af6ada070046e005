// An archive written to a POSIX file, for the native tests and the benchmark.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <sys/types.h>

#include "platform/zip_writer.h"

class PosixFileSink : public zip::PositionedFileSink {
 public:
  explicit PosixFileSink(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644)) {}
  ~PosixFileSink() override {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 protected:
  int64_t WriteAt(uint64_t offset, const void* data, size_t size) override {
    return pwrite(fd_, data, size, static_cast<off_t>(offset));
  }
  bool Truncate(uint64_t size) override { return ftruncate(fd_, static_cast<off_t>(size)) == 0; }

 private:
  int fd_;
};
