#pragma once

#include <QLoggingCategory>

// One logging category per subsystem, all silent unless enabled with
// QT_LOGGING_RULES (for example "quillar.*.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcService)
Q_DECLARE_LOGGING_CATEGORY(lcPlayback)
// Timed instants for the benchmarks (bench/): off unless "quillar.bench.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcBench)
