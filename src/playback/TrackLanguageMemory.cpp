/*
 * Saves and reads the audio and subtitle language picked for a series, one preference key per
 * series and kind. Both directions share the same key builder, series check and language check, so
 * what is written is found again and anything else counts as no preference. Writing is a detached
 * task, while reading answers at once.
 */
#include "playback/TrackLanguageMemory.h"

#include "platform/Log.h"
#include "platform/PreferenceStore.h"
#include "service/Errors.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>

namespace quillar {

namespace {

enum class Kind
{
    None,
    Audio,
    Subtitle
};

Kind kindOf(const QString &type)
{
    if (type == QLatin1String("audio")) {
        return Kind::Audio;
    }
    if (type == QLatin1String("sub") || type == QLatin1String("subtitle")) {
        return Kind::Subtitle;
    }
    return Kind::None;
}

bool hasSeries(const PlayerRequest &request)
{
    // A series id of 0 means no series; without this test such episodes would all share one key.
    return request.contentType == QLatin1String("episode") && request.seriesId != 0;
}

QString key(const PlayerRequest &request, Kind kind)
{
    // Series 42 gives "trackLanguage/42/audio" or "trackLanguage/42/sub"; changing this format
    // would lose the languages already stored.
    return QStringLiteral("trackLanguage/%1/%2")
        .arg(request.seriesId)
        .arg(kind == Kind::Audio ? QStringLiteral("audio") : QStringLiteral("sub"));
}

// The strings are taken by value because the task can outlive the caller's. Failures are caught
// here since no caller awaits the task to receive them.
QCoro::Task<> store(QString storeKey, QString language)
{
    PreferenceStore *preferences = PreferenceStore::instance();
    if (preferences == nullptr) {
        co_return;
    }
    try {
        co_await preferences->setValue(storeKey, language);
    } catch (const std::exception &e) {
        qCWarning(lcPlayback) << "The track language could not be remembered:" << errorText(e);
    }
}

} // namespace

bool isRememberableLanguage(const QString &code)
{
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z0-9-]{1,35}$"));
    // "und" fits the pattern, so it has to be ruled out separately, in any letter case.
    return tag.match(code).hasMatch() &&
           code.compare(QLatin1String("und"), Qt::CaseInsensitive) != 0;
}

void rememberTrackLanguage(const PlayerRequest &request, const QString &type,
                           const QString &language)
{
    const Kind kind = kindOf(type);
    if (kind == Kind::None || !hasSeries(request) || !isRememberableLanguage(language)) {
        return;
    }
    store(key(request, kind), language); // not awaited: the store runs on its own
}

PreferredLanguages rememberedTrackLanguages(const PlayerRequest &request)
{
    PreferenceStore *preferences = PreferenceStore::instance();
    if (preferences == nullptr || !hasSeries(request)) {
        return {};
    }
    auto read = [&](Kind kind) {
        const QString value = preferences->value(key(request, kind)).value_or(QString());
        // The stored value is checked again, so an entry that is no language code reads as an
        // empty preference.
        return isRememberableLanguage(value) ? value : QString();
    };
    return PreferredLanguages{read(Kind::Audio), read(Kind::Subtitle)};
}

} // namespace quillar
