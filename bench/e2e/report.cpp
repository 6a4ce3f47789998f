/*
 * Builds the benchmark's Markdown results table from rows and describes the host. Each row's ratio
 * and verdict are worked out on demand from its bound. Ratio bounds compare bridge over baseline,
 * value bounds compare the bridge's own figure, and Info rows get neither target nor verdict.
 * all_met and render share the met helper, so the printed verdicts and the overall result agree.
 */
#include "report.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace bridge::bench {
namespace {

// Larger values get fewer decimals: 123.4 prints as "123", 12.34 as "12.3" and 1.234 as "1.23".
std::string number(double value) {
  char text[64];
  if (value >= 100) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else if (value >= 10) {
    std::snprintf(text, sizeof text, "%.1f", value);
  } else {
    std::snprintf(text, sizeof text, "%.2f", value);
  }
  return text;
}

std::optional<double> ratio(const Row& row) {
  // There is no ratio without a baseline or with a zero baseline, which would divide by zero.
  if (!row.baseline || *row.baseline == 0) return std::nullopt;
  return row.bridge / *row.baseline;
}

std::optional<bool> met(const Row& row) {
  const std::optional<double> r = ratio(row);
  switch (row.bound) {
    // A ratio bound on a row without a ratio gives no verdict rather than a miss.
    case Bound::RatioAtMost: return r ? std::optional(*r <= row.limit) : std::nullopt;
    case Bound::RatioAtLeast: return r ? std::optional(*r >= row.limit) : std::nullopt;
    case Bound::ValueAtMost: return row.bridge <= row.limit;
    case Bound::ValueBelow: return row.bridge < row.limit;
    case Bound::Info: return std::nullopt;
  }
  return std::nullopt;
}

std::string target_text(const Row& row) {
  switch (row.bound) {
    case Bound::RatioAtMost: return "ratio <= " + number(row.limit);
    case Bound::RatioAtLeast: return "ratio >= " + number(row.limit);
    case Bound::ValueAtMost: return "<= " + number(row.limit);
    case Bound::ValueBelow: return "< " + number(row.limit);
    case Bound::Info: return "";
  }
  return "";
}

}  // namespace

void Table::add(Row row) { rows_.push_back(std::move(row)); }

bool Table::all_met() const {
  for (const Row& row : rows_) {
    // Only a definite false fails; rows without a verdict count as met.
    if (met(row) == false) return false;
  }
  return true;
}

std::string Table::render() const {
  std::string out = "| | Figure | Bridge | Baseline | Ratio | Target | |\n|---|---|--:|--:|--:|---|---|\n";
  for (const Row& row : rows_) {
    const std::optional<double> r = ratio(row);
    const std::optional<bool> verdict = met(row);
    out += "| " + row.workload + " | " + row.metric + " | " + number(row.bridge) + " | " +
           (row.baseline ? number(*row.baseline) + " (" + row.baseline_name + ")" : "") + " | " +
           (r ? number(*r) : "") + " | " + target_text(row) + " | " +
           (verdict ? (*verdict ? "met" : "**missed**") : "") + " |\n";
  }
  return out;
}

std::string machine_description() {
  std::string model = "unknown CPU";
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    // rfind at position 0 tests whether the line starts with "model name". The + 2 skips the colon
    // and the space after it.
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  utsname system{};
  ::uname(&system);
  return "nproc " + std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)) + ", " + model + ", " + system.sysname + " " +
         system.release;
}

}  // namespace bridge::bench
