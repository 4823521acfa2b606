#pragma once

#include "Database.h"

namespace quillar::server {

// Creates the tables of the service and fills the sample catalogue when the
// stored catalogue is missing or older than the one this build generates.
// Users, tokens and My List survive a catalogue rebuild.
void prepareDatabase(Database &db);

// Identifier ranges, so that an id alone says what it names.
inline constexpr int kFirstSeriesId = 501;
inline constexpr int kFirstEpisodeId = 10001;
inline constexpr int kFirstChannelId = 2001;
inline constexpr int kFirstPersonId = 3001;

} // namespace quillar::server
