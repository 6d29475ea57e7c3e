#pragma once

#include <benchmark/benchmark.h>

namespace quorvel::bench {

// Runs the benchmarks named on the command line, once the program has made
// what they need (an application object, an environment); 1 for unknown
// arguments.
inline int runBenchmarks(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace quorvel::bench
