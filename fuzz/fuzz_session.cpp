// The session's records: a sign-in or registration answer, the answer of the
// check at start-up, the user record as it is stored and read back, and what
// the account menu shows of it.

#include "FuzzSupport.h"
#include "service/Errors.h"
#include "service/Session.h"

#include <QJsonDocument>

using namespace quillar;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

namespace {

void showUser(const std::optional<QJsonObject> &user)
{
    FUZZ_CHECK(!Session::userNameOf(user).isEmpty(), "the menu always has a name to show");
    const QString letter = Session::avatarLetterOf(user);
    FUZZ_CHECK(!letter.isEmpty() && letter.size() <= 2, "the avatar shows one character");
    (void)Session::userEmailOf(user);
    (void)Session::subscribedUser(user);
    if (user) {
        // Stored as compact JSON, read back at the next start.
        const QString stored =
            QString::fromUtf8(QJsonDocument(*user).toJson(QJsonDocument::Compact));
        const std::optional<QJsonObject> again = Session::readStoredUser(stored);
        FUZZ_CHECK(again.has_value(), "a stored user record reads back");
        FUZZ_CHECK(*again == *user, "a stored user record reads back the same");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    showUser(Session::readStoredUser(QString::fromUtf8(bytes)));

    const std::optional<QJsonValue> value = fuzz::jsonInput(data, size);
    if (!value) {
        return 0;
    }
    try {
        const Session::SignInAnswer answer = Session::readSignInAnswer(*value);
        showUser(answer.user);
    } catch (const TypeError &e) {
        FUZZ_CHECK(!e.text().isEmpty(), "a refused sign-in answer says why");
    }
    try {
        showUser(Session::readCheckedUser(*value));
    } catch (const TypeError &e) {
        FUZZ_CHECK(!e.text().isEmpty(), "a refused check answer says why");
    }
    return 0;
}
