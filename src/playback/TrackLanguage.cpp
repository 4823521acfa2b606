/*
 * Turns a track's language code and title into the text shown for it. A label is built from the
 * title and the language name, and falls back to the track id when both are empty.
 */
#include "playback/TrackLanguage.h"

#include <array>
#include <QCoreApplication>
#include <QStringList>

namespace quillar {

namespace {

struct LanguageRow
{
    const char *codes; // space-separated, lower case
    const char *name;
};

// The macro only marks the names for translation; the lookup happens on each call, with the same
// context string, so it follows the translators installed at that time.
constexpr std::array kLanguages{
    LanguageRow{"en eng", QT_TRANSLATE_NOOP("quillar::TrackLanguage", "English")},
    LanguageRow{"hi hin", QT_TRANSLATE_NOOP("quillar::TrackLanguage", "Hindi")},
    LanguageRow{"bn ben", QT_TRANSLATE_NOOP("quillar::TrackLanguage", "Bengali")},
    LanguageRow{"ta tam", QT_TRANSLATE_NOOP("quillar::TrackLanguage", "Tamil")},
    LanguageRow{"te tel", QT_TRANSLATE_NOOP("quillar::TrackLanguage", "Telugu")},
    LanguageRow{"ml mal", QT_TRANSLATE_NOOP("quillar::TrackLanguage", "Malayalam")},
    LanguageRow{"fr fre fra", QT_TRANSLATE_NOOP("quillar::TrackLanguage", "French")},
    LanguageRow{"es spa", QT_TRANSLATE_NOOP("quillar::TrackLanguage", "Spanish")},
    LanguageRow{"de ger deu", QT_TRANSLATE_NOOP("quillar::TrackLanguage", "German")},
    LanguageRow{"ja jpn", QT_TRANSLATE_NOOP("quillar::TrackLanguage", "Japanese")},
    LanguageRow{"ko kor", QT_TRANSLATE_NOOP("quillar::TrackLanguage", "Korean")},
};

} // namespace

QString trackLanguageName(const QString &code)
{
    const QString lower = code.toLower();
    // "und" is the standard code for an undetermined language, so it counts as no language.
    if (lower.isEmpty() || lower == QLatin1String("und")) {
        return {};
    }
    for (const LanguageRow &row : kLanguages) {
        // Splitting makes whole codes match: "n" is not found in "en eng", as a plain substring
        // search would do.
        const QStringList codes = QString::fromLatin1(row.codes).split(QLatin1Char(' '));
        if (codes.contains(lower)) {
            return QCoreApplication::translate("quillar::TrackLanguage", row.name);
        }
    }
    // An unlisted code comes back in its original case, so "pt-BR" stays "pt-BR".
    return code;
}

QString trackLabel(const QString &id, const QString &title, const QString &language)
{
    QStringList parts;
    if (!title.isEmpty()) {
        parts.append(title);
    }
    const QString name = trackLanguageName(language);
    if (!name.isEmpty()) {
        parts.append(name);
    }
    if (parts.isEmpty()) {
        return QCoreApplication::translate("quillar::TrackLanguage", "Track %1").arg(id);
    }
    // Title "Commentary" with language "eng" gives "Commentary · English" when untranslated; a
    // missing part leaves no separator.
    return parts.join(QStringLiteral(" · "));
}

} // namespace quillar
