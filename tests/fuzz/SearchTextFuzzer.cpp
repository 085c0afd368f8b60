// The territory dialog's search normalisation: the text as UTF-8 and, to reach lone
// surrogates, as UTF-16. The result must have the form its header promises (lower case, no
// "ё", none of « » " ( ) -, nothing of code 32 or less at either end, no two spaces in a row),
// and normalising it again must change nothing.
#include "FuzzSupport.h"
#include "UFAreaSettings.h"

#include <QString>

namespace {

void CheckNormalized(const QString& Text) {
    const QString normalized = NormalizeSearchText(Text);
    FUZZ_CHECK(normalized == normalized.toLower());
    for (const QChar ch : {QChar(u'ё'), QChar(u'«'), QChar(u'»'), QChar(u'"'), QChar(u'('),
                           QChar(u')'), QChar(u'-')})
        FUZZ_CHECK(!normalized.contains(ch));
    if (!normalized.isEmpty()) {
        FUZZ_CHECK(normalized.front().unicode() > 32);
        FUZZ_CHECK(normalized.back().unicode() > 32);
    }
    FUZZ_CHECK(!normalized.contains(QStringLiteral("  ")));
    FUZZ_CHECK(NormalizeSearchText(normalized) == normalized);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const TFuzzBytes input(Data, Size);
    const QByteArray& bytes = input.Bytes();
    CheckNormalized(QString::fromUtf8(bytes));
    CheckNormalized(QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2));
    return 0;
}
