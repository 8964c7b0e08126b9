#include "cli/Interruption.h"

#include <atomic>
#include <csignal>

#include <pthread.h>

namespace {

// A handler may only touch lock-free atomics; later signals keep the first one's number.
std::atomic<int> Caught {0};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction OldInt;
struct sigaction OldTerm;

extern "C" void Catch(int Signal)
{
  int none = 0;
  Caught.compare_exchange_strong(none, Signal);
}

} // namespace

TInterruptCatcher::TInterruptCatcher()
{
  Caught.store(0);
  struct sigaction action {};
  action.sa_handler = Catch;
  sigemptyset(&action.sa_mask);
  // Reads and waits in the decoder and the writers go on where they were: the export looks at
  // the flag between two frames.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, &OldInt);
  ::sigaction(SIGTERM, &action, &OldTerm);
}

TInterruptCatcher::~TInterruptCatcher()
{
  ::sigaction(SIGINT, &OldInt, nullptr);
  ::sigaction(SIGTERM, &OldTerm, nullptr);
}

int TInterruptCatcher::Signal() const
{
  return Caught.load();
}

void DieOfSignal(int Signal)
{
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(Signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, Signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(Signal);
}
