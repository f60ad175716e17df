// Read-ahead of a known list of input files: a thread of its own opens and
// reads them whole, in order and a bounded number ahead of the reader, so
// that a program loading many small files does not wait on each file's
// open, read and close in turn.  The reader takes each file's bytes in the
// same order; a file that could not be read whole (missing, not a regular
// file, a short read) is left for the reader to open itself, so that its
// own search rules and messages stay as they are.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Plat_ReadAhead {
public:
  // Files larger than this are always left to the reader.
  static constexpr std::size_t kLargestFile = std::size_t(64) << 20;

  // Starts reading paths (host paths) at once, at most window files ahead.
  // Up to keep_open of the files read whole stay open after their reading:
  // take hands their descriptors on, and closes the rest.
  explicit Plat_ReadAhead(std::vector<std::string> paths, std::size_t window = 16,
                          std::size_t keep_open = 0);
  ~Plat_ReadAhead();
  Plat_ReadAhead(const Plat_ReadAhead &) = delete;
  Plat_ReadAhead &operator=(const Plat_ReadAhead &) = delete;

  // When path is the next file of the list: waits for it and, when it was
  // read whole, swaps its bytes into bytes and answers true; the list moves
  // on to the following file either way.  Any other path answers false and
  // leaves the list where it is.
  // A file that stayed open is given to *fd when fd is not null, and the
  // reader closes it (Plat_CloseFile); *fd is -1 for every other file.
  bool take(const std::string &path, std::vector<std::uint8_t> &bytes, int *fd = nullptr);

private:
  struct Slot {
    std::vector<std::uint8_t> bytes;
    bool whole = false;
    int fd = -1;
  };
  void run();
  void wake(std::atomic<bool> &waiting);
  std::vector<std::string> paths_;
  std::vector<Slot> ring_;
  std::size_t keep_open_;
  std::atomic<std::size_t> read_{0};   // files read and published
  std::atomic<std::size_t> taken_{0};  // files the reader has moved past
  std::atomic<bool> stop_{false};
  std::atomic<bool> reader_waits_{false};
  std::atomic<bool> thread_waits_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};
