#pragma once

#include <QLocale>
#include <QString>

namespace quillar {

// The language the user asks for: QUILLAR_LANGUAGE, else the desktop's, the first set of
// LC_ALL, LC_MESSAGES and LANG (as "de_DE.UTF-8"). Empty when none is set.
QString requestedLanguage();

// Installs Quillar's translation for `language` from `folder` (the one compiled in by default)
// and makes its locale the default for numbers, dates and durations. Without a translation for
// the language every text stays English and the locale stays English (United States). Returns
// the locale in effect.
QLocale installTranslation(const QString &language,
                           const QString &folder = QStringLiteral(":/i18n"));

} // namespace quillar
