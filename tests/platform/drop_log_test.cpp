/*
 * Checks how repeated drop reports are thinned out. A sender's first drop is logged at once; later
 * ones are counted by reason until a flush, a second on, writes them as one summary. Past a limit,
 * new senders are counted together. The tests hand their own time points to Drop and Flush, so
 * nothing waits, and LogCapture counts the warnings so far.
 */
#include "platform/online/drop_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/log_capture.h"

namespace {

using online::DropLog;
using namespace std::chrono_literals;

const DropLog::Clock::time_point t0{std::chrono::hours(1)};

int Warnings(const LogCapture& log) { return log.Count(LogLevel::Warn); }

}  // namespace

TEST(DropLog, FirstDropAtOnceThenOneSummaryASecond) {
  LogCapture log;
  DropLog drops("test", "T: ");
  drops.Drop("peer", "junk", t0);
  ASSERT_EQ(Warnings(log), 1);
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"T: dropped junk from peer"})) << log.All();
  // Of the 999 values of i, 333 divide by three and give "short"; 666 give "junk".
  for (int i = 0; i < 999; ++i) drops.Drop("peer", i % 3 == 0 ? "short" : "junk", t0 + 1ms * i);
  drops.Flush(t0 + 999ms);
  EXPECT_EQ(Warnings(log), 1) << "nothing more inside the second";
  drops.Flush(t0 + 1s);
  ASSERT_EQ(Warnings(log), 2);
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"from peer", "666 x junk", "333 x short"})) << log.All();
  drops.Flush(t0 + 3s);
  EXPECT_EQ(Warnings(log), 2) << "no summary without drops";
  // A sender quiet for a second is forgotten: its next drop is logged at once.
  drops.Drop("peer", "junk", t0 + 4s);
  EXPECT_EQ(Warnings(log), 3);
  // 1 at the start, 999 in the loop, 1 at four seconds.
  EXPECT_EQ(drops.total(), 1001u);
}

TEST(DropLog, ManySendersShareOneEntryPastTheLimit) {
  LogCapture log;
  DropLog drops("test", "");
  constexpr int kSenders = 5000;
  for (int i = 0; i < kSenders; ++i) drops.Drop("sender " + std::to_string(i), "junk", t0);
  EXPECT_EQ(Warnings(log), static_cast<int>(DropLog::kMaxSenders));
  drops.Flush(t0 + 1s);
  EXPECT_EQ(Warnings(log), static_cast<int>(DropLog::kMaxSenders) + 1);
  const std::string others = std::to_string(kSenders - DropLog::kMaxSenders) + " x junk";
  EXPECT_TRUE(log.Has(LogLevel::Warn, {"other senders", others.c_str()})) << log.All();
}
