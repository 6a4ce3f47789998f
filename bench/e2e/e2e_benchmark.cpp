// The end-to-end benchmark of mcp-bridge: the real binary, started the way an
// MCP client starts it, against a minimal fast stand-in for the application,
// each figure measured next to its baseline in the same run.
//
//   e2e_benchmark [--runs N] [--quick] [--bridge PATH] [--only W1,W3,...]
//
// Prints one Markdown table (with the machine it ran on) on standard output;
// the exit status is 1 when a target was missed, 2 when the run failed.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "workloads.h"

#ifndef MCP_BRIDGE_BINARY
#error "MCP_BRIDGE_BINARY must name the mcp-bridge executable"
#endif

namespace {

void usage() {
  std::fprintf(stderr, "usage: e2e_benchmark [--runs N] [--quick] [--bridge PATH] [--only W1,W2,...]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace bridge::bench;
  ::signal(SIGPIPE, SIG_IGN);  // a bridge that dies must fail a write, not end the driver
  std::string binary = MCP_BRIDGE_BINARY;
  std::string only;
  int runs = 5;
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--quick") {
      quick = true;
    } else if (argument == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--bridge" && i + 1 < argc) {
      binary = argv[++i];
    } else if (argument == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      usage();
    }
  }
  const auto wanted = [&](const char* name) { return only.empty() || only.find(name) != std::string::npos; };

  AppStandIn app;
  Watchdog watchdog;
  Table table;
  Bench bench{binary, app, watchdog, table, runs, quick};
  if (wanted("W1")) run_round_trips(bench);
  if (wanted("W2")) run_throughput(bench);
  if (wanted("W3") || wanted("W6")) run_large_replies(bench);
  if (wanted("W4")) run_progress_stream(bench);
  if (wanted("W5")) run_cold_start(bench);
  if (wanted("W7")) run_many_outstanding(bench);

  std::printf("Machine: %s; bridge: %s; medians of %d runs\n\n%s", machine_description().c_str(), binary.c_str(),
              runs, table.render().c_str());
  return table.all_met() ? 0 : 1;
}
