// The decoding of an observation page as the client does it after the body has arrived: the
// JSON document, the "total_results" and "results" members and every result record. Besides
// the sanitizers, it checks that each present value is of exactly one kind, that only arrays
// have elements, that an index outside an array is refused with TError, and that
// ParseObservation, documented never to fail, does not throw.
#include "Errors.h"
#include "FuzzSupport.h"
#include "INatObservations.h"
#include "Json.h"
#include "JsonAccess.h"

#include <cmath>
#include <vector>

namespace {

int KindCount(const TJsonValue& Value) {
    return int(Value.IsNull()) + int(Value.IsBool()) + int(Value.IsNumber()) +
           int(Value.IsString()) + int(Value.IsArray()) + int(Value.IsObject());
}

/// Visits every value under Root with an explicit stack: the input may nest deeper than a
/// call stack would hold.
void CheckValues(const TJsonValue& Root) {
    std::vector<TJsonValue> pending{Root};
    while (!pending.empty()) {
        const TJsonValue value = pending.back();
        pending.pop_back();
        FUZZ_CHECK(KindCount(value) == 1);
        if (value.IsNumber()) {
            const double number = value.Number();
            FUZZ_CHECK(!std::isnan(number));
            if (value.IsWholeNumber())
                FUZZ_CHECK(std::trunc(number) == number);
        } else if (value.IsString()) {
            (void)value.ToQString();
        } else if (value.IsBool()) {
            (void)value.Bool();
        }
        if (!value.IsArray())
            FUZZ_CHECK(value.Size() == 0);
        const qsizetype size = value.Size();
        for (qsizetype i = 0; i < size; ++i)
            pending.push_back(value[i]);
        bool refused = false;
        try {
            (void)value[size];
        } catch (const TError&) {
            refused = true;
        }
        FUZZ_CHECK(refused);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const TFuzzBytes input(Data, Size);
    const TJsonDocument page = TJsonDocument::Parse(input.Bytes());
    const TJsonValue root = page.Root();
    if (root.IsAbsent())
        return 0;
    CheckValues(root);

    (void)root.Member("total_results");
    TJsonValue results;
    if (!TryGetJsonArray(root, QStringLiteral("results"), results))
        return 0;
    for (qsizetype i = 0; i < results.Size(); ++i) {
        const TJsonValue element = results[i];
        if (!element.IsObject())
            continue;
        const TObservation observation = ParseObservation(element);
        if (!observation.HasPublicCoordinates)
            FUZZ_CHECK(observation.Longitude == 0.0 && observation.Latitude == 0.0);
        (void)observation.DisplayName();
        (void)element.Member("id");
    }
    return 0;
}
