// The benchmark's one table: a row per figure, with the bridge's value, the
// baseline measured in the same run (the direct exchange or the pipe floor)
// where there is one, their ratio, the target and whether it was met.
// Printed as a Markdown table, so it can go into bench/RESULTS.md as it is.
//
// One thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bridge::bench {

// How a row's target reads its figure: the ratio to the baseline, or the
// bridge's own value, bounded from above or below. `Info` rows carry no
// target.
enum class Bound { RatioAtMost, RatioAtLeast, ValueAtMost, ValueBelow, Info };

struct Row {
  std::string workload;  // "W1"
  std::string metric;    // what is measured, with its unit
  double bridge = 0;
  std::optional<double> baseline;
  std::string baseline_name;  // "direct", "pipe", ...
  Bound bound = Bound::Info;
  double limit = 0;
};

class Table {
 public:
  void add(Row row);
  // The Markdown table; with `machine` a heading line about the host first.
  std::string render() const;
  bool all_met() const;

 private:
  std::vector<Row> rows_;
};

// "nproc N, <CPU model>, Linux <release>".
std::string machine_description();

}  // namespace bridge::bench
