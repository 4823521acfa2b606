// Register, sign-in, the signed-in user and sign-out.
#include "Http.h"
#include "Routes.h"
#include "ServiceContext.h"

#include <algorithm>
#include <cctype>

namespace quillar::server {

using nlohmann::json;

namespace {

// The wait goes out twice: as a Retry-After header that programs can read, and inside the message
// for people. Both throttle checks of the login handler end here.
void tooManyAttempts(httplib::Response &res, int wait)
{
    res.set_header("Retry-After", std::to_string(wait));
    sendError(res, 429, "too_many_attempts",
              "Too many failed sign-in attempts. Please try again in " + std::to_string(wait) +
                  " seconds.");
}

} // namespace

void addAuthRoutes(httplib::Server &s, ServiceContext &ctx)
{
    using Req = const httplib::Request &;
    using Res = httplib::Response &;

    s.Post("/api/v1/auth/register", [&ctx](Req req, Res res) {
        const auto body = bodyObject(req, res);
        // Without a body object the handler leaves at once and adds nothing to the response; the
        // error answer is left to bodyObject.
        if (!body)
            return;
        const std::string name = trimmed(textField(*body, "name"));
        const std::string email = trimmed(textField(*body, "email"));
        // The password is taken as typed, unlike the trimmed name and email, because spaces may
        // belong to it. The login handler reads it the same way, so both see the same bytes.
        const std::string password = textField(*body, "password");
        std::string country = trimmed(textField(*body, "country_code"));
        std::transform(country.begin(), country.end(), country.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        const auto at = email.find('@');
        if (name.empty() || name.size() > 100)
            return sendError(res, 422, "validation_failed", "Please enter your name.");
        // "a@b" fails for want of a dot after the @, "@b.de" because nothing stands before it,
        // "a@b." for its last character. An empty address has no @ and stops at that test, so
        // back() is not reached on an empty string.
        if (email.size() > 254 || at == std::string::npos || at == 0 ||
            email.find('.', at) == std::string::npos || email.back() == '.' ||
            email.find(' ') != std::string::npos)
            return sendError(res, 422, "validation_failed", "Please enter a valid email address.");
        if (password.size() < 8)
            return sendError(res, 422, "validation_failed",
                             "The password must have at least 8 characters.");
        // Login refuses passwords above the same 1024 bytes, so the two limits must change
        // together or an account could be created that cannot sign in.
        if (password.size() > 1024)
            return sendError(res, 422, "validation_failed", "The password is too long.");
        // A valid two-letter country code grants the local demo membership.
        const bool validCountry = country.size() == 2 &&
                                  std::isalpha(static_cast<unsigned char>(country[0])) != 0 &&
                                  std::isalpha(static_cast<unsigned char>(country[1])) != 0;
        {
            auto guard = ctx.db->lock();
            if (ctx.db->scalar("SELECT id FROM users WHERE email = ?", {email}))
                return sendError(res, 409, "email_taken",
                                 "An account with this email address already exists.");
        }
        std::int64_t id = 0;
        // Another request may register the same address after the lookup released its lock. The
        // UNIQUE column then rejects the second row, and the caller gets the same 409 as from the
        // lookup.
        try {
            // A bad country code does not stop the registration; it is passed on as an empty
            // string with the flag false.
            id = ctx.createUser(name, email, password, validCountry ? country : std::string(),
                                validCountry);
        } catch (const DatabaseError &) {
            return sendError(res, 409, "email_taken",
                             "An account with this email address already exists.");
        }
        const auto token = ctx.issueToken(id);
        sendJson(
            res, 201,
            {{"token", token}, {"token_type", "Bearer"}, {"user", ctx.userById(id)->toJson()}});
    });

    s.Post("/api/v1/auth/login", [&ctx](Req req, Res res) {
        const auto body = bodyObject(req, res);
        if (!body)
            return;
        const std::string email = trimmed(textField(*body, "email"));
        const std::string password = textField(*body, "password");
        // Failed checks are counted per address and per account (known or
        // not, so that the answer says nothing about which e-mails exist).
        std::string account = email;
        std::transform(account.begin(), account.end(), account.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // The longer of the two waits applies. Asking here, before the query and the hash, keeps a
        // throttled request cheap.
        const int wait = std::max(ctx.addressFailures.retryAfter(req.remote_addr),
                                  ctx.accountFailures.retryAfter(account));
        if (wait > 0)
            return tooManyAttempts(res, wait);
        std::optional<std::int64_t> id;
        std::optional<std::string> hash;
        {
            // Statement and lock both end with this block, so the database is free while the
            // request waits for its password slot.
            auto guard = ctx.db->lock();
            auto st = ctx.db->prepare("SELECT id, password_hash FROM users WHERE email = ?");
            st.bind(1, email);
            if (st.step()) {
                id = st.integer(0);
                hash = st.text(1);
            }
        }
        // Only a few checks run at once; the throttle is asked again once
        // this one's turn comes, as failures may have arrived meanwhile.
        const auto slot = ctx.passwordSlot();
        if (const int later = std::max(ctx.addressFailures.retryAfter(req.remote_addr),
                                       ctx.accountFailures.retryAfter(account));
            later > 0)
            return tooManyAttempts(res, later);
        // An unknown account is checked against a dummy hash: the same work, the same time.
        const bool valid = !password.empty() && password.size() <= 1024 &&
                           ctx.verifyPassword(slot, hash, password) && id.has_value();
        // Unknown account, wrong password, empty password and overlong password all share one
        // answer and raise both counters.
        if (!valid) {
            ctx.addressFailures.fail(req.remote_addr);
            ctx.accountFailures.fail(account);
            return sendError(res, 401, "invalid_credentials", "Incorrect email or password.");
        }
        // Only the account's count is cleared. The address keeps its failures, so signing in to
        // one account does not wipe out failed attempts on others.
        ctx.accountFailures.forget(account);
        // Reading *id is valid here because `valid` includes id.has_value().
        const auto token = ctx.issueToken(*id);
        sendJson(
            res, 200,
            {{"token", token}, {"token_type", "Bearer"}, {"user", ctx.userById(*id)->toJson()}});
    });

    s.Get("/api/v1/auth/me", [&ctx](Req req, Res res) {
        if (const auto user = ctx.requireUser(req, res))
            sendJson(res, 200, {{"user", user->toJson()}});
    });

    s.Post("/api/v1/auth/logout", [&ctx](Req req, Res res) {
        // The token is revoked directly, without looking up the user first; if revokeToken reports
        // false, the answer is 401.
        if (!ctx.revokeToken(bearerToken(req)))
            return sendError(res, 401, "unauthenticated", "Please sign in to continue.");
        sendJson(res, 200, {{"message", "Signed out."}});
    });
}

} // namespace quillar::server
