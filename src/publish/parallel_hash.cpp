/*
 * Computes SHA-256 digests of files, either many at once across a pool of workers or one while
 * copying it to a new file. Both paths stream the file through read_through, and each piece goes
 * to the digest and the caller's ProgressMeter. In hash_files the workers share an atomic index
 * and a failure flag, and each result goes into a slot of its own; the slots are read only after
 * the pool's block has closed.
 */
#include "publish/parallel_hash.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "base/sha256.h"
#include "base/worker_pool.h"
#include "platform/file_descriptor.h"
#include "platform/fs.h"

namespace vk::publish {

namespace fs = std::filesystem;

namespace {

// Each reader has one buffer of this size (1 MiB), so with 8 processors hash_files holds about 8
// MiB in buffers.
constexpr std::size_t kBufferSize = 1 << 20;

// Produces text such as "/data/a.pak: No such file or directory".
std::string failure(const fs::path& file, int error_number) {
  return fmt::format("{}: {}", file.string(), platform::os_error_text(error_number));
}

/// Reads a file through `buffer`, handing each piece to `consume`.
template <class Consume>
Result<void> read_through(const fs::path& file, std::vector<std::byte>& buffer, Consume&& consume) {
  // With O_NOFOLLOW the open fails when the path's last component is a symbolic link, so a link is
  // reported as an error rather than read through.
  platform::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return fail(failure(file, errno));
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0) {
      // An interrupted read is retried; any other error ends the read and reports the file and the
      // system's text.
      if (errno == EINTR) continue;
      return fail(failure(file, errno));
    }
    // Zero bytes means end of file, and consume has by then seen every piece in file order.
    if (got == 0) return {};
    VK_TRY_VOID(consume(std::span<const std::byte>(buffer.data(), static_cast<std::size_t>(got))));
  }
}

}  // namespace

unsigned worker_count() { return std::max(1u, std::thread::hardware_concurrency()); }

Result<std::vector<std::string>> hash_files(const std::vector<fs::path>& files, ProgressMeter& progress) {
  std::vector<std::optional<Result<std::string>>> results(files.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  {
    // Workers take the next file from a shared counter, so a few large files and many small
    // ones spread evenly, and a failure stops the others early.
    WorkerPool pool(worker_count());
    for (unsigned w = 0; w < worker_count(); ++w) {
      pool.post([&] {
        std::vector<std::byte> buffer(kBufferSize);
        // Each next++ hands an index to exactly one worker. Once failed is set, workers take no
        // new file, but each finishes the file it already holds.
        for (std::size_t i = next++; i < files.size() && !failed; i = next++) {
          Sha256 digest;
          auto read = read_through(files[i], buffer, [&](std::span<const std::byte> piece) -> Result<void> {
            digest.update(piece);
            progress.advance(piece.size());
            return {};
          });
          if (!read) {
            // A worker writes only the slots of the indices it took, so no two threads share a
            // slot.
            results[i] = fail(std::move(read).error());
            failed = true;
          } else {
            results[i] = digest.finish();
          }
        }
      });
    }
  }
  // After a failure some later files were never read; the failure is what is reported.
  for (auto& result : results) {
    // Scanning in file order reports the failure with the lowest index, not the earliest in time.
    // Empty slots are files that were never read.
    if (result && !*result) return fail(std::move(*result).error());
  }
  std::vector<std::string> digests;
  digests.reserve(files.size());
  // This is reached only without a failure, when every index was taken and every slot holds a
  // digest.
  for (auto& result : results) digests.push_back(std::move(**result));
  return digests;
}

Result<std::string> copy_and_hash(const fs::path& source, const fs::path& destination, ProgressMeter& progress) {
  // With O_EXCL the open fails if the destination exists, so remove_on_failure only ever removes a
  // file this call created.
  platform::FileDescriptor out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!out.valid()) return fail(failure(destination, errno));
  auto remove_on_failure = [&](std::string text) {
    std::error_code ignored;
    fs::remove(destination, ignored);
    return fail(std::move(text));
  };
  std::vector<std::byte> buffer(kBufferSize);
  Sha256 digest;
  auto copied = read_through(source, buffer, [&](std::span<const std::byte> piece) -> Result<void> {
    digest.update(piece);
    progress.advance(piece.size());
    if (auto written = platform::write_all(out.get(), std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
        !written) {
      return fail(fmt::format("{}: {}", destination.string(), written.error()));
    }
    return {};
  });
  if (!copied) return remove_on_failure(std::move(copied).error());
  // The copy is flushed and closed before the digest is returned, and the digest covers exactly
  // the bytes that were written.
  if (::fsync(out.get()) != 0) return remove_on_failure(failure(destination, errno));
  if (auto closed = out.close(); !closed) return remove_on_failure(fmt::format("{}: {}", destination.string(), closed.error()));
  return digest.finish();
}

}  // namespace vk::publish
