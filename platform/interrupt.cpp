#include "platform/interrupt.h"

#include <signal.h>

#include <atomic>

namespace platform::signals {

namespace {

// What the handlers noted: the first ending signal's number in the low byte, and a bit
// each for a suspension and a continuation not yet acted on. The one global of the
// program: a handler can reach nothing else. Lock-free, so safe to touch in a handler.
std::atomic<unsigned> noted{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

constexpr unsigned kSignalMask = 0xFF;
constexpr unsigned kSuspension = 1u << 8;
constexpr unsigned kContinued = 1u << 9;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void noteEnding(int signal) {
  unsigned seen = noted.load();
  // The first ending signal decides the exit code; later ones change nothing.
  while ((seen & kSignalMask) == 0 &&
         !noted.compare_exchange_weak(seen, seen | (static_cast<unsigned>(signal) & kSignalMask))) {
  }
}

void noteSuspension(int) { noted.fetch_or(kSuspension); }
void noteContinued(int) { noted.fetch_or(kContinued); }

// Installs `handler` unless the process was started with the signal ignored.
void catchUnlessIgnored(int signal, void (*handler)(int), int flags) {
  struct sigaction old {};
  if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  for (int s : kEndingSignals) sigaddset(&action.sa_mask, s);
  sigaddset(&action.sa_mask, SIGTSTP);
  sigaddset(&action.sa_mask, SIGCONT);
  sigaction(signal, &action, nullptr);
}

bool take(unsigned bit) { return (noted.fetch_and(~bit) & bit) != 0; }

}  // namespace

void catchEndingSignals() {
  // Not restarted: a blocking read of the answer in line mode must come back to look.
  for (int s : kEndingSignals) catchUnlessIgnored(s, noteEnding, 0);
}

void catchSuspension() {
  // Restarted: the screen's output must not be cut short by a suspension.
  catchUnlessIgnored(SIGTSTP, noteSuspension, SA_RESTART);
  catchUnlessIgnored(SIGCONT, noteContinued, SA_RESTART);
}

bool pending() { return noted.load(std::memory_order_relaxed) != 0; }

int ending() { return static_cast<int>(noted.load() & kSignalMask); }

void endIfInterrupted() {
  if (int signal = ending()) throw RunInterrupted(signal);
}

bool takeSuspension() { return take(kSuspension); }

bool takeContinued() { return take(kContinued); }

void stopProcess() {
  struct sigaction ours {};
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGTSTP, &standard, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  // Stops here until SIGCONT. A process group without a shell to continue it (orphaned)
  // is not stopped at all, and the run simply goes on.
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace platform::signals
