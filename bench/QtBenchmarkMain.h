#pragma once

#include <QtGlobal>

#include <benchmark/benchmark.h>

/// Runs the registered benchmarks; the command line holds the benchmark's own options.
inline int RunBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/// Runs the registered benchmarks inside the Qt application the measured code needs
/// (QCoreApplication or QApplication). Windows are drawn offscreen unless a platform is chosen.
template <typename TApplication> int RunQtBenchmarks(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1; // the benchmark's own options are not Qt's
    TApplication application(qtArgc, argv);
    return RunBenchmarks(argc, argv);
}
