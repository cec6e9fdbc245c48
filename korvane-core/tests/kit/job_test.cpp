#include "korvane-core/kit/job.h"

#include <gtest/gtest.h>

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
    t.join();
    a.send(1);
    EXPECT_EQ(jobs.take(), (std::vector<int>{1, 10, 11, 12}));
    EXPECT_EQ(jobs.running(), 2u);  // `a` and `b` are alive here
  }
  EXPECT_TRUE(jobs.take().empty());
  EXPECT_EQ(jobs.running(), 0u);
}

}  // namespace
}  // namespace korvane::kit
