<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AccountScreen</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>My List</source>
        <translation>Meine Liste</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Abmelden</translation>
    </message>
</context>
<context>
    <name>ArchiveFilterSheet</name>
    <message>
        <source>filters</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Apply filters</source>
        <translation>Filter anwenden</translation>
    </message>
    <message>
        <source>Reset filters</source>
        <translation>Filter zurücksetzen</translation>
    </message>
</context>
<context>
    <name>ArchiveGrid</name>
    <message>
        <source>titles</source>
        <translation>Titel</translation>
    </message>
</context>
<context>
    <name>ArchivePager</name>
    <message>
        <source>First page</source>
        <translation>Erste Seite</translation>
    </message>
    <message>
        <source>Previous page</source>
        <translation>Vorherige Seite</translation>
    </message>
    <message>
        <source>Next page</source>
        <translation>Nächste Seite</translation>
    </message>
    <message>
        <source>Last page</source>
        <translation>Letzte Seite</translation>
    </message>
</context>
<context>
    <name>AuthScreen</name>
    <message>
        <source>sign-in form</source>
        <translation>Anmeldeformular</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Full name</source>
        <translation>Vollständiger Name</translation>
    </message>
    <message>
        <source>Email address</source>
        <translation>E-Mail-Adresse</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>Country code</source>
        <translation>Ländercode</translation>
    </message>
</context>
<context>
    <name>BottomNavBar</name>
    <message>
        <source>Navigation</source>
        <translation>Navigation</translation>
    </message>
</context>
<context>
    <name>CastRail</name>
    <message>
        <source>Cast &amp; crew</source>
        <translation>Besetzung &amp; Team</translation>
    </message>
</context>
<context>
    <name>ChannelTile</name>
    <message>
        <source>LIVE TV</source>
        <translation>LIVE-TV</translation>
    </message>
</context>
<context>
    <name>DesktopShell</name>
    <message>
        <source>Full screen (F11)</source>
        <translation>Vollbild (F11)</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>DetailScreen</name>
    <message>
        <source>Loading</source>
        <translation>Wird geladen</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>title details</source>
        <translation>Titeldetails</translation>
    </message>
    <message>
        <source>My List</source>
        <translation>Meine Liste</translation>
    </message>
    <message>
        <source>More like this</source>
        <translation>Ähnliche Titel</translation>
    </message>
</context>
<context>
    <name>EpisodeList</name>
    <message>
        <source>Episodes</source>
        <translation>Folgen</translation>
    </message>
</context>
<context>
    <name>ErrorView</name>
    <message>
        <source>Quillar is unavailable right now</source>
        <translation>Quillar ist gerade nicht erreichbar</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Erneut versuchen</translation>
    </message>
</context>
<context>
    <name>HeroBanner</name>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>More info</source>
        <translation>Mehr Infos</translation>
    </message>
</context>
<context>
    <name>HomeView</name>
    <message>
        <source>Loading</source>
        <translation>Wird geladen</translation>
    </message>
    <message>
        <source>home</source>
        <translation>Startseite</translation>
    </message>
</context>
<context>
    <name>LiveChannelPlayer</name>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Previous channel</source>
        <translation>Vorheriger Sender</translation>
    </message>
    <message>
        <source>Channels</source>
        <translation>Sender</translation>
    </message>
    <message>
        <source>Next channel</source>
        <translation>Nächster Sender</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
</context>
<context>
    <name>LiveChannelSheet</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>channels</source>
        <translation>Sender</translation>
    </message>
</context>
<context>
    <name>PaneScrollBar</name>
    <message>
        <source>Scroll %1</source>
        <translation>%1 scrollen</translation>
    </message>
</context>
<context>
    <name>PersonScreen</name>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Loading</source>
        <translation>Wird geladen</translation>
    </message>
    <message>
        <source>credits</source>
        <translation>Filmografie</translation>
    </message>
    <message>
        <source>Not in library</source>
        <translation>Nicht im Katalog</translation>
    </message>
</context>
<context>
    <name>PlayerControls</name>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Previous episode</source>
        <translation>Vorherige Folge</translation>
    </message>
    <message>
        <source>Next episode</source>
        <translation>Nächste Folge</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Ton einschalten</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Stummschalten</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Lautstärke</translation>
    </message>
    <message>
        <source>Audio tracks</source>
        <translation>Tonspuren</translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation>Untertitel</translation>
    </message>
    <message>
        <source>Full screen (F11)</source>
        <translation>Vollbild (F11)</translation>
    </message>
</context>
<context>
    <name>PlayerScreen</name>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Play now</source>
        <translation>Jetzt abspielen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>PlayerSeekBar</name>
    <message>
        <source>Seek</source>
        <translation>Spulen</translation>
    </message>
</context>
<context>
    <name>RemoteArchive</name>
    <message>
        <source>Loading</source>
        <translation>Wird geladen</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>No results</source>
        <translation>Keine Ergebnisse</translation>
    </message>
</context>
<context>
    <name>ResizeBorder</name>
    <message>
        <source>Resize from the top</source>
        <translation>Größe oben ändern</translation>
    </message>
    <message>
        <source>Resize from the bottom</source>
        <translation>Größe unten ändern</translation>
    </message>
    <message>
        <source>Resize from the left</source>
        <translation>Größe links ändern</translation>
    </message>
    <message>
        <source>Resize from the right</source>
        <translation>Größe rechts ändern</translation>
    </message>
    <message>
        <source>Resize from the top left</source>
        <translation>Größe oben links ändern</translation>
    </message>
    <message>
        <source>Resize from the top right</source>
        <translation>Größe oben rechts ändern</translation>
    </message>
    <message>
        <source>Resize from the bottom left</source>
        <translation>Größe unten links ändern</translation>
    </message>
    <message>
        <source>Resize from the bottom right</source>
        <translation>Größe unten rechts ändern</translation>
    </message>
</context>
<context>
    <name>SearchView</name>
    <message>
        <source>Searching</source>
        <translation>Suche läuft</translation>
    </message>
    <message>
        <source>results</source>
        <translation>Ergebnisse</translation>
    </message>
    <message>
        <source>Results</source>
        <translation>Ergebnisse</translation>
    </message>
</context>
<context>
    <name>TrackSheet</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>tracks</source>
        <translation>Spuren</translation>
    </message>
</context>
<context>
    <name>quillar::AccountMenuState</name>
    <message>
        <source>Account</source>
        <translation>Konto</translation>
    </message>
    <message>
        <source>Sign out</source>
        <translation>Abmelden</translation>
    </message>
    <message>
        <source>Quillar account</source>
        <translation>Quillar-Konto</translation>
    </message>
    <message>
        <source>Sign in or register</source>
        <translation>Anmelden oder registrieren</translation>
    </message>
    <message>
        <source>User account</source>
        <translation>Benutzerkonto</translation>
    </message>
</context>
<context>
    <name>quillar::AccountScreenState</name>
    <message>
        <source>Premium active</source>
        <translation>Premium aktiv</translation>
    </message>
    <message>
        <source>Membership required</source>
        <translation>Mitgliedschaft erforderlich</translation>
    </message>
    <message>
        <source>Unlimited movies, series and live TV</source>
        <translation>Unbegrenzt Filme, Serien und Live-TV</translation>
    </message>
    <message>
        <source>Premium access is required for playback</source>
        <translation>Zum Abspielen ist Premium erforderlich</translation>
    </message>
    <message>
        <source>Viewing history cleared</source>
        <translation>Wiedergabeverlauf gelöscht</translation>
    </message>
    <message>
        <source>Clear viewing history</source>
        <translation>Wiedergabeverlauf löschen</translation>
    </message>
    <message>
        <source>Clear viewing history?</source>
        <translation>Wiedergabeverlauf löschen?</translation>
    </message>
    <message>
        <source>Your progress and watched marks on this computer are removed. This cannot be undone.</source>
        <translation>Dein Fortschritt und deine Gesehen-Markierungen auf diesem Computer werden entfernt. Das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>quillar::Api</name>
    <message>
        <source>The server returned an invalid response.</source>
        <translation>Der Server hat eine ungültige Antwort geliefert.</translation>
    </message>
    <message>
        <source>Cannot make a request address from &quot;%1&quot;.</source>
        <translation>Aus „%1“ lässt sich keine Anfrageadresse bilden.</translation>
    </message>
    <message>
        <source>The service did not answer in time.</source>
        <translation>Der Dienst hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>Cannot reach the service: </source>
        <translation>Der Dienst ist nicht erreichbar: </translation>
    </message>
    <message>
        <source>Request failed</source>
        <translation>Anfrage fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>quillar::ArchiveRecords</name>
    <message>
        <source>Sort: Popular</source>
        <translation>Sortierung: Beliebt</translation>
    </message>
    <message>
        <source>Sort: Latest upload</source>
        <translation>Sortierung: Zuletzt hinzugefügt</translation>
    </message>
    <message>
        <source>Sort: Rating</source>
        <translation>Sortierung: Bewertung</translation>
    </message>
    <message>
        <source>Sort: Release year</source>
        <translation>Sortierung: Erscheinungsjahr</translation>
    </message>
    <message>
        <source>Sort: A–Z</source>
        <translation>Sortierung: A–Z</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>Live</translation>
    </message>
    <message>
        <source>All countries</source>
        <translation>Alle Länder</translation>
    </message>
    <message>
        <source>All years</source>
        <translation>Alle Jahre</translation>
    </message>
    <message>
        <source>All genres</source>
        <translation>Alle Genres</translation>
    </message>
    <message>
        <source>All series statuses</source>
        <translation>Alle Serienstatus</translation>
    </message>
    <message>
        <source>All categories</source>
        <translation>Alle Kategorien</translation>
    </message>
</context>
<context>
    <name>quillar::AuthScreenState</name>
    <message>
        <source>Create your account</source>
        <translation>Konto erstellen</translation>
    </message>
    <message>
        <source>Welcome back</source>
        <translation>Willkommen zurück</translation>
    </message>
    <message>
        <source>Start watching on every screen.</source>
        <translation>Jetzt auf jedem Bildschirm schauen.</translation>
    </message>
    <message>
        <source>Sign in to continue watching.</source>
        <translation>Melde dich an, um weiterzuschauen.</translation>
    </message>
    <message>
        <source>Create account</source>
        <translation>Konto erstellen</translation>
    </message>
    <message>
        <source>Sign in</source>
        <translation>Anmelden</translation>
    </message>
    <message>
        <source>Already have an account? Sign in</source>
        <translation>Schon ein Konto? Anmelden</translation>
    </message>
    <message>
        <source>New to Quillar? Create account</source>
        <translation>Neu bei Quillar? Konto erstellen</translation>
    </message>
    <message>
        <source>Show password</source>
        <translation>Passwort anzeigen</translation>
    </message>
    <message>
        <source>Hide password</source>
        <translation>Passwort verbergen</translation>
    </message>
</context>
<context>
    <name>quillar::BrowseScreenState</name>
    <message>
        <source>Home</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Movies</source>
        <translation>Filme</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>Serien</translation>
    </message>
    <message>
        <source>Live</source>
        <translation>Live</translation>
    </message>
    <message>
        <source>Live TV</source>
        <translation>Live-TV</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suche</translation>
    </message>
</context>
<context>
    <name>quillar::CatalogApi</name>
    <message>
        <source>The server returned an invalid response.</source>
        <translation>Der Server hat eine ungültige Antwort geliefert.</translation>
    </message>
    <message>
        <source>Could not load movies</source>
        <translation>Filme konnten nicht geladen werden</translation>
    </message>
    <message>
        <source>Could not load series</source>
        <translation>Serien konnten nicht geladen werden</translation>
    </message>
    <message>
        <source>Could not load Live TV</source>
        <translation>Live-TV konnte nicht geladen werden</translation>
    </message>
    <message>
        <source>The service did not answer in time.</source>
        <translation>Der Dienst hat nicht rechtzeitig geantwortet.</translation>
    </message>
    <message>
        <source>Cannot reach the service: </source>
        <translation>Der Dienst ist nicht erreichbar: </translation>
    </message>
    <message>
        <source>The server&apos;s answer is not a JSON object.</source>
        <translation>Die Antwort des Servers ist kein JSON-Objekt.</translation>
    </message>
    <message>
        <source>The server&apos;s &quot;data&quot; is not a list.</source>
        <translation>Das Feld „data“ des Servers ist keine Liste.</translation>
    </message>
    <message>
        <source>An entry of the server&apos;s &quot;data&quot; is not an object.</source>
        <translation>Ein Eintrag im Feld „data“ des Servers ist kein Objekt.</translation>
    </message>
</context>
<context>
    <name>quillar::DesktopFullscreen</name>
    <message>
        <source>The window is not available.</source>
        <translation>Das Fenster ist nicht verfügbar.</translation>
    </message>
</context>
<context>
    <name>quillar::DetailScreenState</name>
    <message>
        <source>No playable episode is available.</source>
        <translation>Es ist keine abspielbare Folge verfügbar.</translation>
    </message>
    <message>
        <source>Play episode %1</source>
        <translation>Folge %1 abspielen</translation>
    </message>
    <message>
        <source>Episodes</source>
        <translation>Folgen</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Cast</source>
        <translation>Besetzung</translation>
    </message>
    <message>
        <source>Crew</source>
        <translation>Team</translation>
    </message>
    <message>
        <source>Added to My List</source>
        <translation>Zu „Meine Liste“ hinzugefügt</translation>
    </message>
    <message numerus="yes">
        <source>%n min left</source>
        <translation>
            <numerusform>Noch %n Min.</numerusform>
            <numerusform>Noch %n Min.</numerusform>
        </translation>
    </message>
    <message>
        <source>Start over</source>
        <translation>Von vorn</translation>
    </message>
    <message>
        <source>Watched</source>
        <translation>Gesehen</translation>
    </message>
</context>
<context>
    <name>quillar::HomeState</name>
    <message>
        <source>New on Quillar</source>
        <translation>Neu bei Quillar</translation>
    </message>
    <message>
        <source>Binge-worthy series</source>
        <translation>Serien für lange Abende</translation>
    </message>
    <message>
        <source>Trending now</source>
        <translation>Gerade angesagt</translation>
    </message>
    <message>
        <source>No titles are published yet.</source>
        <translation>Es sind noch keine Titel veröffentlicht.</translation>
    </message>
    <message>
        <source>S%1 · E%2</source>
        <translation>S%1 · F%2</translation>
    </message>
    <message>
        <source>Continue watching</source>
        <translation>Weiterschauen</translation>
    </message>
</context>
<context>
    <name>quillar::LiveChannelPlayerState</name>
    <message>
        <source>The server returned an invalid response.</source>
        <translation>Der Server hat eine ungültige Antwort geliefert.</translation>
    </message>
    <message>
        <source>%1 channels</source>
        <extracomment>%1 is the name of a country.</extracomment>
        <translation>Sender: %1</translation>
    </message>
    <message>
        <source>Channel +/− or Page Up/Down</source>
        <translation>Kanal +/− oder Bild auf/ab</translation>
    </message>
</context>
<context>
    <name>quillar::MediaItem</name>
    <message>
        <source>a text</source>
        <translation>einen Text</translation>
    </message>
    <message>
        <source>a boolean</source>
        <translation>einen Wahrheitswert</translation>
    </message>
    <message>
        <source>a list</source>
        <translation>eine Liste</translation>
    </message>
    <message>
        <source>an object</source>
        <translation>ein Objekt</translation>
    </message>
    <message>
        <source>another value</source>
        <translation>einen anderen Wert</translation>
    </message>
    <message>
        <source>The field &quot;%1&quot; holds %2 instead of a number.</source>
        <translation>Das Feld „%1“ enthält %2 statt einer Zahl.</translation>
    </message>
</context>
<context>
    <name>quillar::MpvEngine</name>
    <message>
        <source>The player needs the application to exist first</source>
        <translation>Der Player braucht zuerst die laufende Anwendung</translation>
    </message>
    <message>
        <source>The source could not be loaded: %1</source>
        <translation>Die Quelle konnte nicht geladen werden: %1</translation>
    </message>
    <message>
        <source>Loading the source was stopped</source>
        <translation>Das Laden der Quelle wurde abgebrochen</translation>
    </message>
    <message>
        <source>The player was released</source>
        <translation>Der Player wurde freigegeben</translation>
    </message>
    <message>
        <source>No video surface showed the player in time</source>
        <translation>Keine Videofläche hat den Player rechtzeitig angezeigt</translation>
    </message>
    <message>
        <source>Replaced by another source</source>
        <translation>Durch eine andere Quelle ersetzt</translation>
    </message>
    <message>
        <source>Software decoding could not be set: %1</source>
        <translation>Software-Dekodierung konnte nicht eingestellt werden: %1</translation>
    </message>
</context>
<context>
    <name>quillar::Navigator</name>
    <message>
        <source>The screen %1 could not be opened.</source>
        <translation>Die Ansicht %1 konnte nicht geöffnet werden.</translation>
    </message>
</context>
<context>
    <name>quillar::PersonScreenState</name>
    <message>
        <source>This person could not be found.</source>
        <translation>Diese Person wurde nicht gefunden.</translation>
    </message>
</context>
<context>
    <name>quillar::PlaybackWakeGuard</name>
    <message>
        <source>Playing video</source>
        <translation>Video wird abgespielt</translation>
    </message>
</context>
<context>
    <name>quillar::PlayerMediaControls</name>
    <message>
        <source>Live channel</source>
        <translation>Live-Sender</translation>
    </message>
</context>
<context>
    <name>quillar::PlayerRules</name>
    <message numerus="yes">
        <source>The source did not start within %n second. Retry or choose another source.</source>
        <translation>
            <numerusform>Die Quelle ist nicht innerhalb von %n Sekunde gestartet. Erneut versuchen oder eine andere Quelle wählen.</numerusform>
            <numerusform>Die Quelle ist nicht innerhalb von %n Sekunde gestartet. Erneut versuchen oder eine andere Quelle wählen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>The source did not start within %n seconds. Retry or choose another source.</source>
        <translation>
            <numerusform>Die Quelle ist nicht innerhalb von %n Sekunde gestartet. Erneut versuchen oder eine andere Quelle wählen.</numerusform>
            <numerusform>Die Quelle ist nicht innerhalb von %n Sekunden gestartet. Erneut versuchen oder eine andere Quelle wählen.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quillar::PlayerScreenState</name>
    <message>
        <source>The source could not be opened. Please retry.</source>
        <translation>Die Quelle konnte nicht geöffnet werden. Bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>Unable to play this source. %1</source>
        <translation>Diese Quelle kann nicht abgespielt werden. %1</translation>
    </message>
    <message>
        <source>Reopening the original source…</source>
        <translation>Originalquelle wird erneut geöffnet …</translation>
    </message>
    <message>
        <source>The player could not be created.</source>
        <translation>Der Player konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>Next episode in %1</source>
        <translation>Nächste Folge in %1</translation>
    </message>
    <message>
        <source>Resumed at %1</source>
        <translation>Fortgesetzt bei %1</translation>
    </message>
</context>
<context>
    <name>quillar::PlayerTracks</name>
    <message>
        <source>Unable to select that audio track. Previous audio restored.</source>
        <translation>Diese Tonspur lässt sich nicht wählen. Die vorherige Tonspur ist wiederhergestellt.</translation>
    </message>
</context>
<context>
    <name>quillar::QtWindowControl</name>
    <message>
        <source>The window is not available.</source>
        <translation>Das Fenster ist nicht verfügbar.</translation>
    </message>
    <message>
        <source>The window system does not resize this window.</source>
        <translation>Das Fenstersystem ändert die Größe dieses Fensters nicht.</translation>
    </message>
</context>
<context>
    <name>quillar::RemoteArchiveState</name>
    <message>
        <source>Movies</source>
        <translation>Filme</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>Serien</translation>
    </message>
    <message>
        <source>Live TV</source>
        <translation>Live-TV</translation>
    </message>
    <message>
        <source>Search movies</source>
        <translation>Filme suchen</translation>
    </message>
    <message>
        <source>Search series</source>
        <translation>Serien suchen</translation>
    </message>
    <message>
        <source>Search channels</source>
        <translation>Sender suchen</translation>
    </message>
    <message>
        <source>Country and filters</source>
        <translation>Land und Filter</translation>
    </message>
    <message>
        <source>Filter and sort</source>
        <translation>Filtern und sortieren</translation>
    </message>
    <message numerus="yes">
        <source>Page %1 of %2 · %3 titles</source>
        <extracomment>%1 is the page shown, %2 the number of pages, %3 the number of titles.</extracomment>
        <translation>
            <numerusform>Seite %1 von %2 · %L3 Titel</numerusform>
            <numerusform>Seite %1 von %2 · %L3 Titel</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quillar::SearchViewState</name>
    <message>
        <source>Search movies and series</source>
        <translation>Filme und Serien suchen</translation>
    </message>
</context>
<context>
    <name>quillar::Session</name>
    <message>
        <source>Quillar account</source>
        <translation>Quillar-Konto</translation>
    </message>
    <message>
        <source>The service&apos;s answer is not an object.</source>
        <translation>Die Antwort des Dienstes ist kein Objekt.</translation>
    </message>
    <message>
        <source>The service&apos;s &quot;token&quot; is not a text.</source>
        <translation>Das Feld „token“ des Dienstes ist kein Text.</translation>
    </message>
    <message>
        <source>The service&apos;s &quot;user&quot; is not an object.</source>
        <translation>Das Feld „user“ des Dienstes ist kein Objekt.</translation>
    </message>
    <message>
        <source>You are signed out, but the stored sign-in could not be removed from this computer. It will not be used again.</source>
        <translation>Du bist abgemeldet, aber die gespeicherte Anmeldung ließ sich nicht von diesem Computer entfernen. Sie wird nicht mehr verwendet.</translation>
    </message>
    <message>
        <source>You are signed out, but your account details could not be removed from this computer: %1</source>
        <translation>Du bist abgemeldet, aber deine Kontodaten ließen sich nicht von diesem Computer entfernen: %1</translation>
    </message>
</context>
<context>
    <name>quillar::SessionNegotiation</name>
    <message>
        <source>The playback session reply is not a JSON object.</source>
        <translation>Die Antwort zur Wiedergabesitzung ist kein JSON-Objekt.</translation>
    </message>
    <message>
        <source>The playback session reply has a &quot;progress&quot; that is not a number.</source>
        <translation>Die Antwort zur Wiedergabesitzung enthält einen „progress“, der keine Zahl ist.</translation>
    </message>
    <message>
        <source>Preparing original stream · %1%</source>
        <translation>Originalstream wird vorbereitet · %1 %</translation>
    </message>
    <message>
        <source>Opening the original file…</source>
        <translation>Originaldatei wird geöffnet …</translation>
    </message>
    <message>
        <source>Preparing original stream…</source>
        <translation>Originalstream wird vorbereitet …</translation>
    </message>
    <message>
        <source>The original stream took too long to prepare.</source>
        <translation>Die Vorbereitung des Originalstreams hat zu lange gedauert.</translation>
    </message>
</context>
<context>
    <name>quillar::StackNavigator</name>
    <message>
        <source>The navigation stack is not ready.</source>
        <translation>Die Navigation ist noch nicht bereit.</translation>
    </message>
    <message>
        <source>The screen %1 could not be opened.</source>
        <translation>Die Ansicht %1 konnte nicht geöffnet werden.</translation>
    </message>
</context>
<context>
    <name>quillar::TrackLanguage</name>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>Hindi</source>
        <translation>Hindi</translation>
    </message>
    <message>
        <source>Bengali</source>
        <translation>Bengalisch</translation>
    </message>
    <message>
        <source>Tamil</source>
        <translation>Tamil</translation>
    </message>
    <message>
        <source>Telugu</source>
        <translation>Telugu</translation>
    </message>
    <message>
        <source>Malayalam</source>
        <translation>Malayalam</translation>
    </message>
    <message>
        <source>French</source>
        <translation>Französisch</translation>
    </message>
    <message>
        <source>Spanish</source>
        <translation>Spanisch</translation>
    </message>
    <message>
        <source>German</source>
        <translation>Deutsch</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>Japanisch</translation>
    </message>
    <message>
        <source>Korean</source>
        <translation>Koreanisch</translation>
    </message>
    <message>
        <source>Track %1</source>
        <translation>Spur %1</translation>
    </message>
</context>
<context>
    <name>quillar::TrackMenu</name>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>External subtitle</source>
        <translation>Externe Untertitel</translation>
    </message>
    <message>
        <source>Audio tracks</source>
        <translation>Tonspuren</translation>
    </message>
    <message>
        <source>Subtitles</source>
        <translation>Untertitel</translation>
    </message>
</context>
</TS>
