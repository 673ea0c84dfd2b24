/*
 * Checks the outputs a command will write before it does any work, and writes several outputs all
 * or nothing. outputFileName settles the -o name: it refuses an empty name, a folder or a wrong
 * extension, and adds the first extension when there is none. refuseOutputs then refuses two
 * outputs naming one file, an output that is an input, an existing output without --overwrite, and
 * a folder that cannot be written, and names the first output in the interruption message.
 * writeOutputs enters the writing phase, fills one atomic writer per output, and commits them only
 * once all are filled and no signal was recorded.
 */
#include "output_policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "commands.h"
#include "common/atomic_file.h"
#include "common/text_helpers.h"
#include "interruption.h"

namespace corvanta::cli {
namespace {

// Device plus inode identify a file whatever path names it, so a hard link or a symlink to a file
// compares equal to the file.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// stat follows symlinks; nullopt when the path does not exist or cannot be examined.
std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

// Whether two outputs name one file: the same existing file, or the same
// name once links and "." and ".." are resolved.
bool sameOutput(const std::string& a, const std::string& b) {
  const auto first = identityOf(a);
  const auto second = identityOf(b);
  // Only when both files exist; otherwise the names of the files the writer will replace are
  // compared, and a plain text comparison is the last resort when resolving fails.
  if (first && second) return *first == *second;
  std::error_code error;
  const auto canonicalA = std::filesystem::weakly_canonical(std::filesystem::absolute(atomicReplaceTarget(a)), error);
  if (error) return a == b;
  const auto canonicalB = std::filesystem::weakly_canonical(std::filesystem::absolute(atomicReplaceTarget(b)), error);
  if (error) return a == b;
  return canonicalA == canonicalB;
}

// Why nothing can be written into `folder` ("cannot write ..."), or nothing
// when it can. A file
// without a name (O_TMPFILE) proves it without leaving anything behind,
// even when the process ends at that moment; file systems without such
// files are asked with access().
std::optional<std::string> folderProblem(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    if (errno == ENOENT) return "cannot write: the folder \"" + folder + "\" does not exist";
    return "cannot write: the folder \"" + folder + "\": " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) return "cannot write: \"" + folder + "\" is not a folder";
  const int probe = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (probe >= 0) {
    ::close(probe);
    return std::nullopt;
  }
  int error = errno;
  // These errors mean the kernel or file system has no O_TMPFILE, not that the folder is
  // read-only, so access() is asked instead.
  if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) {
    if (::access(folder.c_str(), W_OK | X_OK) == 0) return std::nullopt;
    error = errno;
  }
  return "cannot write into the folder \"" + folder + "\": " + std::strerror(error);
}

std::string extensionList(const OutputFormat& format) {
  std::string list;
  for (std::size_t i = 0; i < format.extensions.size(); ++i) {
    // For example, {".png", ".jpg", ".jpeg"} gives ".png, .jpg or .jpeg".
    if (i > 0) list += i + 1 == format.extensions.size() ? " or " : ", ";
    list += format.extensions[i];
  }
  return list;
}

}  // namespace

std::string_view fileExtension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // Only the last name is searched, so "a.b/c" has no extension; a leading dot, as in ".profile",
  // is part of the name, not an extension.
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot);
}

Result<std::string, int> outputFileName(std::string_view command, std::string_view option, const std::string& path,
                                        const OutputFormat& format) {
  const std::string given = std::string(option) + " " + path;
  if (path.empty()) {
    return usageError(command, std::string(option) + " is empty; give the file to write, " +
                                   std::string(format.description) + " (" + extensionList(format) + ")");
  }
  struct stat info {};
  // A trailing slash counts as a folder even when nothing exists there yet.
  if (path.back() == '/' || (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))) {
    return usageError(command, given + " names a folder; give the file to write, " + std::string(format.description) +
                                   " (" + extensionList(format) + ")");
  }
  const std::string_view extension = fileExtension(path);
  // For example, "out" with {".kmz"} becomes "out.kmz", while "out.KMZ" is returned as given
  // because the comparison ignores case.
  if (extension.empty()) return path + std::string(format.extensions.front());
  for (const std::string_view accepted : format.extensions) {
    if (equalsIgnoreCase(extension, accepted)) return path;
  }
  return usageError(command, given + ": " + std::string(format.description) + " is written as " +
                                 extensionList(format) + ", not " + std::string(extension));
}

std::optional<int> refuseOutputs(std::span<const std::string> outputs, std::span<const std::string> inputs,
                                 bool overwrite) {
  // Set before any refusal, so an interruption from here on names the first output.
  if (!outputs.empty()) setInterruptionSubject(outputs.front());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    // Each pair is compared once (j < i), and the message names the later of the two.
    for (std::size_t j = 0; j < i; ++j) {
      if (sameOutput(outputs[i], outputs[j])) {
        return refuse(outputs[i], "is the same file as the output \"" + outputs[j] + "\"; give two different files");
      }
    }
  }
  for (const std::string& output : outputs) {
    const auto written = identityOf(output);
    // An output that does not exist yet cannot be one of the inputs.
    if (!written) continue;
    for (const std::string& input : inputs) {
      if (identityOf(input) == written) {
        return refuse(output, "is the same file as the input \"" + input +
                                  "\"; an output never replaces an input, give another file");
      }
    }
  }
  for (const std::string& output : outputs) {
    struct stat info {};
    // lstat, so a dangling symlink at the output still counts as existing.
    if (!overwrite && ::lstat(output.c_str(), &info) == 0) {
      return refuse(output, "already exists; give --overwrite to replace it");
    }
    // The folder that is checked is that of the file the atomic writer will replace, not just the
    // text before the last slash of the name given.
    if (const auto problem = folderProblem(folderPart(atomicReplaceTarget(output)))) {
      return refuse(output, *problem);
    }
  }
  return std::nullopt;
}

int writeOutputs(std::span<const OutputWrite> outputs) {
  enterWritingPhase();
  // Declared before the loop: an early return destroys them, and each one
  // not committed removes its temporary file.
  std::vector<std::unique_ptr<AtomicFileWriter>> writers;
  for (const OutputWrite& output : outputs) {
    // Checked before each writer is made, so a signal stops the work before another temporary file
    // appears.
    if (interrupted()) return reportInterruption();
    auto created = AtomicFileWriter::create(output.path);
    if (!created) return refuse(output.path, "cannot write: " + created.error());
    writers.push_back(std::move(created).value());
    output.write(*writers.back());
  }
  // The last check: from here on every output is committed in order, and the first commit that
  // fails is refused with its path.
  if (interrupted()) return reportInterruption();
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (const auto failure = writers[i]->commit()) return refuse(outputs[i].path, "cannot write: " + *failure);
  }
  return kExitOk;
}

}  // namespace corvanta::cli
