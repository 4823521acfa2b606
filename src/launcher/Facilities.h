#pragma once

#include <functional>
#include <QString>
#include <vector>

namespace quillar {

// One platform facility the launcher connects before the app starts.
struct Facility
{
    QString name;
    std::function<void()> registerFacility;
};

// Registers the facilities in order. A registration that fails is logged with
// the facility's name and the error, and the next one is still made. Returns
// the names of the ones that failed.
QStringList registerFacilities(const std::vector<Facility> &facilities);

} // namespace quillar
