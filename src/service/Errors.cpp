/*
 * Gives a failure's display text: Error's own, otherwise what() read as UTF-8.
 */
#include "service/Errors.h"

namespace quillar {

QString errorText(const std::exception &e)
{
    if (const auto *err = dynamic_cast<const Error *>(&e)) {
        return err->text();
    }
    return QString::fromUtf8(e.what());
}

} // namespace quillar
