#pragma once

#include <QObject>
#include <QString>

namespace quillar {

// What a benchmark script plug-in offers (see BenchMarks): `run` starts the script `script` on
// the UI thread once the home page `homeState` belongs to has drawn its first frame, and
// returns at once; the script writes its own instants to the "quillar.bench" category.
class BenchScript
{
public:
    BenchScript() = default;
    BenchScript(const BenchScript &) = delete;
    BenchScript &operator=(const BenchScript &) = delete;
    virtual ~BenchScript() = default;

    virtual void run(const QString &script, QObject *homeState) = 0;
};

} // namespace quillar

#define QuillarBenchScript_iid "io.github.quillar.Quillar.BenchScript/1"
Q_DECLARE_INTERFACE(quillar::BenchScript, QuillarBenchScript_iid)
