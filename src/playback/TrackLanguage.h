#pragma once

#include <QString>

namespace quillar {

// The display name of a track's language code ("eng" -> "English"), matched without regard to
// letter case. "und", an empty or a null code give an empty text (no language to show); a code
// not in the table is returned as it came ("pt-BR" stays "pt-BR").
QString trackLanguageName(const QString &code);

// How the track menus name a track: its title and the name of its language, whichever of them
// is not empty, joined by " · "; "Track <id>" when both are empty.
QString trackLabel(const QString &id, const QString &title, const QString &language);

} // namespace quillar
