/*
 * Checks both ends of a job: reporters send results, progress and failures, and the job's holder
 * takes them. A job ends when its last reporter is gone, so the tests end one by moving a reporter
 * into a short-lived local, resetting an optional or leaving a block. Cancelling runs the other
 * way, from the holder to the reporter. The list and slot tests apply the same rules to several
 * jobs at once and to one replaceable job.
 */
#include "korvane-core/kit/job.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

namespace korvane::kit {
namespace {

TEST(Job, ResultsArriveInOrderAndTheJobEndsWithItsLastReporter) {
  auto [job, reporter] = start_job<int>();
  EXPECT_FALSE(job.progress());
  reporter.progress(0.25f);
  reporter.send(1);
  JobReporter<int> copy = reporter;
  copy.send(2);
  EXPECT_EQ(job.progress(), 0.25f);
  reporter.progress(7.0f);  // clamped
  EXPECT_EQ(job.progress(), 1.0f);
  EXPECT_EQ(job.take(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(job.take().empty());
  { [[maybe_unused]] auto gone = std::move(reporter); }
  EXPECT_FALSE(job.done());  // a copy still runs
  copy.send(3);
  { [[maybe_unused]] auto gone = std::move(copy); }
  EXPECT_FALSE(job.done());  // finished, but a result waits
  EXPECT_EQ(job.take(), std::vector<int>{3});
  EXPECT_TRUE(job.done());
}

TEST(Job, CancelDropsWaitingAndLaterResults) {
  auto [job, reporter] = start_job<std::string>();
  reporter.send("kept?");
  job.cancel();
  EXPECT_TRUE(reporter.cancelled());
  EXPECT_FALSE(reporter.send("late"));
  EXPECT_TRUE(job.take().empty());
}

TEST(JobList, TakesEveryJobsResultsInStartOrderAndForgetsFinishedJobs) {
  JobList<int> jobs;
  {
    JobReporter<int> a = jobs.start();
    JobReporter<int> b = jobs.start();
    std::thread t([b]() mutable {
      for (int i = 10; i < 13; ++i) b.send(i);
    });
    // Joining first puts 10, 11 and 12 in before the 1 is sent, so the expected 1, 10, 11, 12
    // shows start order, not arrival order.
    t.join();
    a.send(1);
    EXPECT_EQ(jobs.take(), (std::vector<int>{1, 10, 11, 12}));
    EXPECT_EQ(jobs.running(), 2u);  // `a` and `b` are alive here
  }
  EXPECT_TRUE(jobs.take().empty());
  EXPECT_EQ(jobs.running(), 0u);
}

TEST(Job, AFailureKeepsItsFirstReasonAndCountsGiveTheFraction) {
  auto [job, reporter] = start_job<int>();
  EXPECT_FALSE(job.counts());
  reporter.count(1, 4);
  EXPECT_EQ(job.counts(), (std::pair<std::uint64_t, std::uint64_t>(1, 4)));
  EXPECT_EQ(job.progress(), 0.25f);
  reporter.fail("first");
  reporter.fail("second");
  EXPECT_EQ(job.failure(), "first");
  // A failure alone does not finish the job, as its reporter is still alive.
  EXPECT_FALSE(job.finished());
  { [[maybe_unused]] auto gone = std::move(reporter); }
  EXPECT_TRUE(job.finished());
}

TEST(JobSlot, DroppingOrRestartingCancelsAndAFailureStaysUntilAJobSucceeds) {
  // Declared outside the slot's block so that a reporter outlives the slot and can see the cancel.
  std::optional<JobReporter<int>> first, second;
  {
    JobSlot<int> slot;
    first = slot.start();
    second = slot.start();
    EXPECT_TRUE(first->cancelled()) << "a new job replaces the running one";
    EXPECT_FALSE(second->cancelled());
    second->send(7);
    second->fail("no route");
    second.reset();
    // The 7 is still untaken here: unlike Job::done(), running() does not wait for results to be
    // collected.
    EXPECT_FALSE(slot.running());
    EXPECT_EQ(slot.poll(), std::vector<int>{7});
    EXPECT_EQ(slot.failure(), "no route");
    second = slot.start();
    EXPECT_EQ(slot.status().failure, "no route") << "shown while the next one runs";
    second.reset();
    // The third job ended without a failure, so the old reason is gone after this poll.
    EXPECT_TRUE(slot.poll().empty());
    EXPECT_FALSE(slot.failure());
    second = slot.start();
  }
  EXPECT_TRUE(second->cancelled()) << "the window went: its job is cancelled";
  EXPECT_FALSE(second->send(1));
}

TEST(JobList, DroppingTheListCancelsItsJobsAndTheLastFailureStays) {
  std::optional<JobReporter<int>> running;
  {
    JobList<int> jobs;
    // The temporary reporter dies with this statement, so the job has failed and ended before the
    // next one starts.
    jobs.start().fail("quote: 404");
    running = jobs.start();
    jobs.take();
    EXPECT_EQ(jobs.failure(), "quote: 404");
    EXPECT_EQ(jobs.running(), 1u);
  }
  EXPECT_TRUE(running->cancelled());
}

}  // namespace
}  // namespace korvane::kit
