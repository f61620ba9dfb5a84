// Permission bits stop an ordinary user and not root, and the tests may run
// as root. While an AsOrdinaryUser lives, a process running as root acts as
// the ordinary user "nobody" (its saved user stays root, so it comes back
// when the object goes); a process of an ordinary user is left as it is.
// Whatever such a user is to reach (a test's folder) must be handed to
// Uid() first.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

class AsOrdinaryUser {
 public:
  static constexpr uid_t kNobody = 65534;
  static constexpr gid_t kNoGroup = 65534;

  AsOrdinaryUser() {
    if (::geteuid() != 0) return;
    const int n = ::getgroups(0, nullptr);
    groups_.resize(size_t(n > 0 ? n : 0));
    if (n > 0 && ::getgroups(n, groups_.data()) != n) groups_.clear();
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNoGroup, kNoGroup, 0) != 0 ||
        ::setresuid(kNobody, kNobody, 0) != 0) {
      failure_ = std::string("cannot act as an ordinary user: ") + std::strerror(errno);
      Restore();
      return;
    }
    switched_ = true;
  }
  ~AsOrdinaryUser() {
    if (switched_) Restore();
  }
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

  // Empty while the process acts as an ordinary user; otherwise why not.
  const std::string& Failure() const { return failure_; }
  // The user acting, and so the owner a test's folder needs.
  static uid_t Uid() { return ::geteuid() == 0 ? kNobody : ::geteuid(); }
  static gid_t Gid() { return ::geteuid() == 0 ? kNoGroup : ::getegid(); }

  // Empty when folder takes no new file from the user acting now;
  // otherwise why the test cannot show what a read-only folder does.
  static std::string RefusesNewFiles(const std::string& folder) {
    const std::string probe = folder + "/.probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return {};
    ::close(fd);
    ::unlink(probe.c_str());
    return "a folder without write permission still takes new files here (privileged process)";
  }

 private:
  void Restore() {
    // Back to root through the saved user, then the groups it had.
    if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0) return;
    if (::setgroups(groups_.size(), groups_.data()) != 0) errno = 0;
  }

  std::vector<gid_t> groups_;
  std::string failure_;
  bool switched_ = false;
};
