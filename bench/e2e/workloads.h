// The workloads of the end-to-end benchmark, each measured together with its
// baseline in the same run (the machine is shared and noisy, so only
// figures taken side by side are compared):
//   W1 sequential "ping" round trips against the direct exchange
//   W2 small "tools/call" throughput, 1 and 32 outstanding, against direct
//   W3 one 16 MiB tool result in three framings against a plain pipe
//   W4 an event stream of 2,000 progress notifications against direct
//   W5 cold start to the "initialize" reply
//   W6 the bridge's peak and idle resident memory
//   W7 W3 at 1 to 64 MiB, and 1,000 requests outstanding on a slow
//      application
// Each adds its rows to the table and fails the run on any wrong byte.
#pragma once

#include <string>

#include "app_standin.h"
#include "report.h"
#include "support.h"

namespace bridge::bench {

struct Bench {
  std::string bridge_binary;
  AppStandIn& app;
  Watchdog& watchdog;
  Table& table;
  int runs;    // repetitions of each measurement; medians are reported
  bool quick;  // fewer messages per run
};

void run_round_trips(Bench& bench);       // W1
void run_throughput(Bench& bench);        // W2
void run_large_replies(Bench& bench);     // W3, W6 and the scaling half of W7
void run_progress_stream(Bench& bench);   // W4
void run_cold_start(Bench& bench);        // W5
void run_many_outstanding(Bench& bench);  // the other half of W7

}  // namespace bridge::bench
