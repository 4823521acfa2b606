#pragma once

#include "playback/PlayerEngine.h"
#include "playback/PlayerRequest.h"

#include <QString>

namespace quillar {

// The audio and subtitle languages a user picked in a series, remembered per series in the
// preference store ("trackLanguage/<series id>/audio" and ".../sub"), so the next episode's
// source prefers them. Movies and live channels are not remembered.

// A language code worth remembering: letters, digits and hyphens ("eng", "pt-BR"); not "und".
[[nodiscard]] bool isRememberableLanguage(const QString &code);

// Remembers `language` for tracks of `type` ("audio", or "sub" / "subtitle") of the request's
// series. Does nothing for requests without a series, other types, or codes that are no
// language. Writing the store runs on its own; a failure is logged, not shown.
void rememberTrackLanguage(const PlayerRequest &request, const QString &type,
                           const QString &language);

// The languages remembered for the request's series; none for requests without a series.
[[nodiscard]] PreferredLanguages rememberedTrackLanguages(const PlayerRequest &request);

} // namespace quillar
