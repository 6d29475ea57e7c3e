// The main of the benchmarks that need Qt's event loop machinery: a
// QCoreApplication exists while the benchmarks run.

#include "RunBenchmarks.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return quorvel::bench::runBenchmarks(argc, argv);
}
