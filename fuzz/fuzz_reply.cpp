// The service client's reading of a complete answer: the body by the
// Content-Type's charset, one JSON value, the status and the error rule, and
// the list under "data" of the public catalogue. Every input either gives a
// value or fails with the client's own error, never anything else; a value it
// accepted reads back the same once written as the client writes JSON.

#include "FuzzSupport.h"
#include "service/Api.h"
#include "service/CatalogApi.h"
#include "service/Errors.h"
#include "service/Json.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <QJsonArray>
#include <QJsonDocument>

using namespace quillar;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int status = input.ConsumeIntegralInRange<int>(0, 599);
    const std::string type = input.ConsumeRandomLengthString(80);
    const std::string body = input.ConsumeRemainingBytesAsString();
    QJsonValue value;
    try {
        value = Api::decodeAnswer(QByteArray::fromStdString(body), QByteArray::fromStdString(type),
                                  status);
    } catch (const ApiError &e) {
        FUZZ_CHECK(!e.text().isEmpty(), "a refused answer has a text to show");
        return 0;
    }
    FUZZ_CHECK(status >= 200 && status <= 299, "only a 2xx answer gives a value");

    // What the client writes (request bodies, texts of non-text values) reads back the same.
    const QByteArray written = http::jsonText(value);
    const std::optional<QJsonValue> again = http::parseJson(QString::fromUtf8(written));
    FUZZ_CHECK(again.has_value(), "written JSON parses again");
    FUZZ_CHECK(*again == value, "written JSON reads back the same value");

    (void)json::text(value);
    (void)json::scalarText(value);
    (void)json::wholeNumber(value, json::Overflow::Refuse);
    (void)json::wholeNumber(value, json::Overflow::Saturate);
    try {
        const QJsonArray list = CatalogApi::readList(value);
        for (const QJsonValue &entry : list) {
            FUZZ_CHECK(entry.isObject(), "every entry of a list is an object");
        }
    } catch (const TypeError &) {
    }
    return 0;
}
