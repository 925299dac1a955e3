// What every entry from a host relies on: a one-time start-up that a failure cannot jam, the
// host's floating-point settings given back, the thread's records its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/base/Once.h"
#include "platform/os/FloatingPoint.h"
#include "platform/os/ThreadState.h"

namespace eolvestra {
namespace {

TEST(Once, AFailingBodyLeavesTheNextCallToRunItAndASuccessfulOneRunsOnce) {
  Once once;
  int runs = 0;
  // The body counts before it throws, so runs is 1 when the exception leaves the call. The next
  // call brings it to 2, and the third must leave it there.
  EXPECT_THROW(once([&] {
                 ++runs;
                 throw std::runtime_error("out of memory");
               }),
               std::runtime_error);
  once([&] { ++runs; });
  once([&] { ++runs; });
  EXPECT_EQ(runs, 2);

  Once shared;
  std::atomic<int> sharedRuns{0};
  std::vector<std::thread> threads;
  // Eight threads meet at the same Once, each with a body of its own, and a single one of those
  // bodies may run. The counter is atomic so that a second run would be counted, not lost in a
  // race.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] { shared([&] { ++sharedRuns; }); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(sharedRuns.load(), 1);
}

#if defined(__GLIBC__) && (defined(__i386__) || defined(__x86_64__))
// A host with the invalid-operation exception unmasked, as a Delphi program runs.
TEST(HostFloatingPoint, TheLibraryRunsMaskedAndTheHostGetsItsSettingsBack) {
  std::fenv_t before;
  std::fegetenv(&before);
  // Flags are cleared before the exception is unmasked, so that a stale one neither traps nor
  // spoils the last check, which expects FE_INVALID to be clear although the division inside the
  // guard raises it.
  std::feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_INVALID);
  std::fesetround(FE_UPWARD);
  {
    const HostFloatingPoint guard;
    EXPECT_EQ(fegetexcept(), 0) << "every exception masked inside";
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // volatile keeps the compiler from folding the division, so it really happens at run time.
    volatile double zero = 0.0;
    volatile double nan = zero / zero;  // traps unless masked
    EXPECT_NE(nan, nan);
  }
  EXPECT_EQ(fegetexcept(), FE_INVALID) << "the host's mask comes back";
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  EXPECT_EQ(std::fetestexcept(FE_INVALID), 0) << "the library's flags stay inside";
  std::fesetenv(&before);
}
#endif

TEST(ThreadState, EachThreadHasRecordsOfItsOwn) {
  ThisThread().failure = FailureDetail{FailureCategory::File, 0, {}, "here"};
  bool otherSawNone = false;
  // The first check must come before ThisThread(), which creates the records. The join orders the
  // write to otherSawNone before its read, so a plain bool is enough.
  std::thread([&] {
    otherSawNone = ThisThreadIfAny() == nullptr;
    ThisThread().failure = FailureDetail{FailureCategory::Tls, 0, {}, "there"};
    EndThisThread();
    otherSawNone = otherSawNone && ThisThreadIfAny() == nullptr;
  }).join();
  EXPECT_TRUE(otherSawNone);
  ASSERT_NE(ThisThreadIfAny(), nullptr);
  EXPECT_EQ(ThisThread().failure->cause, "here");
  EndThisThread();
  EXPECT_EQ(ThisThreadIfAny(), nullptr);
}

}  // namespace
}  // namespace eolvestra
