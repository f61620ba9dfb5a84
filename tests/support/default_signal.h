// A signal at its default action, as a user's shell leaves it: while a
// DefaultSignal lives, the signal ends the program (SIGPIPE, SIGXFSZ) unless
// the code under test holds it back itself.
#pragma once

#include <pthread.h>
#include <signal.h>

// Gives a signal its default action (ending the program), not blocked, for
// as long as it lives, and puts back what the signal had before.
class DefaultSignal {
 public:
  explicit DefaultSignal(int signal) : signal_(signal) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, &oldAction_);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, &oldMask_);
  }
  ~DefaultSignal() {
    ::pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
    ::sigaction(signal_, &oldAction_, nullptr);
  }
  DefaultSignal(const DefaultSignal&) = delete;
  DefaultSignal& operator=(const DefaultSignal&) = delete;
  // Whether the signal waits to strike (held back and not taken away).
  bool Pending() const {
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    return sigismember(&pending, signal_) == 1;
  }

 private:
  int signal_;
  struct sigaction oldAction_ {};
  sigset_t oldMask_{};
};
