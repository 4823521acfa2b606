#pragma once

// Helpers of the track menu tests: a track as the engine lists it, and what a track menu shows.

#include "playback/PlayerEngine.h"
#include "playback/TrackMenu.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quillar::test {

// A track of the engine's list.
inline PlayerTrack track(const QString &type, const QString &id, const QString &title = {},
                         const QString &lang = {})
{
    PlayerTrack t;
    t.type = type;
    t.id = id;
    t.title = title;
    t.lang = lang;
    return t;
}

// The labels of the menu's rows, in order.
inline QStringList rowLabels(const TrackMenu *menu)
{
    QStringList out;
    for (const TrackMenu::Row &row : menu->rows()) {
        out << row.label;
    }
    return out;
}

// The labels of the checked rows.
inline QStringList checked(const TrackMenu *menu)
{
    QStringList out;
    for (const TrackMenu::Row &row : menu->rows()) {
        if (row.checked) {
            out << row.label;
        }
    }
    return out;
}

// The index of the row labelled `label`, or -1.
inline int rowOf(const TrackMenu *menu, const QString &label)
{
    return static_cast<int>(rowLabels(menu).indexOf(label));
}

} // namespace quillar::test
