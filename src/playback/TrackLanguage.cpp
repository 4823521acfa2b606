/*
 * Turns a track's language code into a display name through a small fixed table, and builds the
 * menu label from that name and the track's title.
 */
#include "playback/TrackLanguage.h"

#include <array>
#include <QStringList>

namespace quillar {

namespace {

struct LanguageRow
{
    const char *codes; // space-separated, lower case
    const char *name;
};

// Codes are compared after lowering the input, so an upper-case code in this table would never
// match.
constexpr std::array kLanguages{
    LanguageRow{"en eng", "English"},    LanguageRow{"hi hin", "Hindi"},
    LanguageRow{"bn ben", "Bengali"},    LanguageRow{"ta tam", "Tamil"},
    LanguageRow{"te tel", "Telugu"},     LanguageRow{"ml mal", "Malayalam"},
    LanguageRow{"fr fre fra", "French"}, LanguageRow{"es spa", "Spanish"},
    LanguageRow{"de ger deu", "German"}, LanguageRow{"ja jpn", "Japanese"},
    LanguageRow{"ko kor", "Korean"},
};

} // namespace

QString trackLanguageName(const QString &code)
{
    const QString lower = code.toLower();
    if (lower.isEmpty() || lower == QLatin1String("und")) {
        return {};
    }
    for (const LanguageRow &row : kLanguages) {
        // Splitting compares whole codes: "FRE" finds French, while "fr-ca" matches no row and
        // comes back unchanged.
        const QStringList codes = QString::fromLatin1(row.codes).split(QLatin1Char(' '));
        if (codes.contains(lower)) {
            return QString::fromLatin1(row.name);
        }
    }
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
    // The id shows only when nothing else can: an empty title with "und" and id 3 gives "Track 3",
    // while an empty title with "eng" gives just "English".
    if (parts.isEmpty()) {
        return QStringLiteral("Track ") + id;
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace quillar
