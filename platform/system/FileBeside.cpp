/*
 * Helpers for writing a file in place of another: they resolve a name through symbolic links to
 * the file it finally names, create a uniquely named temporary file beside it, and carry the
 * replaced file's owner and mode over to the new one.
 */
#include "platform/system/FileBeside.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

bool FollowSymbolicLinks(const std::string& name, std::string& file) {
  std::string path = name;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      file = std::move(path);
      return true;
    }
    // A link's st_size is the length of its target; one spare byte shows when readlink filled the
    // whole buffer.
    std::string link(size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return false;
    if (size_t(n) == link.size()) continue;  // grew since lstat: read it again
    link.resize(size_t(n));
    const size_t slash = path.rfind('/');
    // A relative target is read from the link's own folder, so a link dir/x pointing to y leads to
    // dir/y.
    path = link.starts_with('/') || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
  }
  errno = ELOOP;
  return false;
}

int CreateFileBeside(const std::string& target, bool replacing, std::string& path) {
  static std::mt19937_64 rng{std::random_device{}()};
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(rng() % 1000000);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
    if (fd >= 0) {
      path = std::move(name);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  return -1;
}

int GiveOwnerAndMode(int fd, const struct stat& replaced) {
  if (replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid()) {
    // A failed chown is ignored and errno cleared, so only the mode change decides the result.
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) errno = 0;
  }
  return ::fchmod(fd, replaced.st_mode & 07777) == 0 ? 0 : errno;
}
