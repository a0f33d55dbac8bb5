#pragma once

// SHA-256 of many files at once, one file per worker, on every core of the machine. Each worker
// reads through one buffer of its own, so memory stays bounded whatever the files' sizes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"
#include "publish/progress_meter.h"

namespace vk::publish {

/// The lower-case hexadecimal digests, in the order of `files`. The first failure (in that
/// order) ends it: "{file}: {system's text}". `progress` is advanced by every byte read.
Result<std::vector<std::string>> hash_files(const std::vector<std::filesystem::path>& files, ProgressMeter& progress);

/// A file's digest computed while copying it to `destination` (created fresh, flushed); the
/// destination is removed again on failure. Failure: "{file}: {system's text}".
Result<std::string> copy_and_hash(const std::filesystem::path& source, const std::filesystem::path& destination,
                                  ProgressMeter& progress);

/// The number of workers: the processor count, at least one.
unsigned worker_count();

}  // namespace vk::publish
