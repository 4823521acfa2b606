#include "app/Language.h"

#include "platform/Log.h"

#include <memory>
#include <QCoreApplication>
#include <QTranslator>

namespace quillar {

QString requestedLanguage()
{
    for (const char *name : {"QUILLAR_LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        QString value = qEnvironmentVariable(name).trimmed();
        if (!value.isEmpty()) {
            return value;
        }
    }
    return {};
}

QLocale installTranslation(const QString &language, const QString &folder)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // "C" and "POSIX" name no language; QLocale reads "de_DE.UTF-8" and "de-DE" alike.
    const QString name = language.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX") ||
        QCoreApplication::instance() == nullptr) {
        QLocale::setDefault(english);
        return english;
    }
    const QLocale wanted(name);
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    // Tries quillar_de_DE.qm, then quillar_de.qm, for every language the locale names.
    if (wanted.language() == QLocale::C ||
        !translator->load(wanted, QStringLiteral("quillar"), QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator.get())) {
        qCInfo(lcApp).noquote() << "no translation for" << language << "- English it is";
        QLocale::setDefault(english);
        return english;
    }
    qCInfo(lcApp).noquote() << "translation" << translator->filePath() << "for" << language;
    // The application object, its parent, owns the installed translator from here on.
    static_cast<void>(translator.release());
    QLocale::setDefault(wanted);
    return wanted;
}

} // namespace quillar
