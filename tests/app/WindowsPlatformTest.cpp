// What only the Windows build does: where its files live, the ANSI code page, the TLS backend,
// the page file in %TEMP%, the shell that opens links and pages, and text drawn in the system's
// fonts. Runs on Windows (here: Wine, whose Russian locale comes from LANG=ru_RU.UTF-8).
#include "BoundaryPage.h"
#include "Errors.h"
#include "UFMain.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <qt_windows.h>

namespace {

QString EnvironmentFolder(const char* Name) {
    return QDir::cleanPath(QDir::fromNativeSeparators(qEnvironmentVariable(Name)));
}

QByteArray ReadAll(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Whether this runs under Wine rather than Windows (Wine's ntdll names its version).
bool RunsUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

/// How many pixels of Area in Image are darker than mid-grey: text drawn there.
int DarkPixels(const QImage& Image, const QRect& Area) {
    int count = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            count += qGray(Image.pixel(x, y)) < 128 ? 1 : 0;
    return count;
}

/// A URL scheme, or a file type with its extension, whose "open" command writes what it was
/// given into a file; set in the current user's classes of the registry for the test's life.
class TShellHandler {
public:
    TShellHandler(const QString& Class, const QString& OutputPath, const QString& Extension = {})
        : FClass(Class)
        , FExtension(Extension) {
        QSettings classes(ClassesKey, QSettings::NativeFormat);
        if (Extension.isEmpty())
            classes.setValue(Class + QStringLiteral("/URL Protocol"), QString());
        else
            classes.setValue(Extension + QStringLiteral("/."), Class);
        classes.setValue(Class + QStringLiteral("/shell/open/command/."),
                         // "%1" is the shell's: what was opened.
                         QStringLiteral("cmd.exe /c echo %1>\"") +
                             QDir::toNativeSeparators(OutputPath) + QStringLiteral("\""));
        classes.sync();
    }
    ~TShellHandler() {
        QSettings classes(ClassesKey, QSettings::NativeFormat);
        classes.remove(FClass);
        if (!FExtension.isEmpty())
            classes.remove(FExtension);
    }
    TShellHandler(const TShellHandler&) = delete;
    TShellHandler& operator=(const TShellHandler&) = delete;

private:
    // The user's own classes, which Windows merges into HKEY_CLASSES_ROOT; Wine 8's shell
    // looks URL schemes up in HKEY_CLASSES_ROOT alone, which a Wine prefix's user may write.
    static inline const QString ClassesKey =
        RunsUnderWine() ? QStringLiteral("HKEY_CLASSES_ROOT")
                        : QStringLiteral("HKEY_CURRENT_USER\\Software\\Classes");
    QString FClass;
    QString FExtension;
};

} // namespace

class TWindowsPlatformTest : public QObject {
    Q_OBJECT

private slots:
    void SettingsFileInRoamingAppData();
    void ExclusionsFileBesideTheProgram();
    void AnsiCodePageIsRussian();
    void TlsBackendLoads();
    void PageFileCreatedExclusivelyInTemp();
    void ShellOpensLinks();
    void ShellOpensPageFiles();
    void ShellRefusalIsAnError();
    void DateFieldsShowTheirDates();

private:
    QTemporaryDir FDir;
};

void TWindowsPlatformTest::SettingsFileInRoamingAppData() {
    QVERIFY(!qEnvironmentVariableIsEmpty("APPDATA"));
    QCOMPARE(SettingsFilePath(), EnvironmentFolder("APPDATA") + QStringLiteral("/Quorvale.ini"));
}

void TWindowsPlatformTest::ExclusionsFileBesideTheProgram() {
    QCOMPARE(ExclusionsFilePath(),
             QCoreApplication::applicationDirPath() + QStringLiteral("/ignore.txt"));
}

void TWindowsPlatformTest::AnsiCodePageIsRussian() {
    // The other tests' files without a byte-order mark are read in this code page.
    QCOMPARE(GetACP(), 1251u);
    QCOMPARE(QStringDecoder(QStringConverter::System)("\xA8\xE6"), QStringLiteral("Ёж"));
}

void TWindowsPlatformTest::TlsBackendLoads() {
    QVERIFY(QSslSocket::supportsSsl());
    QCOMPARE(QSslSocket::activeBackend(), QStringLiteral("schannel"));
}

void TWindowsPlatformTest::PageFileCreatedExclusivelyInTemp() {
    const QString temp = QDir::tempPath();
    QCOMPARE(QDir::cleanPath(temp), EnvironmentFolder("TEMP"));

    // Two generators with one seed draw the same first name: the second page must not open
    // the first one's file but take a new name.
    std::mt19937 first(20240517);
    std::mt19937 second(20240517);
    const QString firstPath = WriteBoundaryPageFile(temp, QStringLiteral("первая"), first);
    const QString secondPath = WriteBoundaryPageFile(temp, QStringLiteral("вторая"), second);
    const auto removeBoth = qScopeGuard([&] {
        QFile::remove(firstPath);
        QFile::remove(secondPath);
    });
    QVERIFY(firstPath.startsWith(temp + QStringLiteral("/Quorvale-")));
    QVERIFY(secondPath != firstPath);
    QCOMPARE(ReadAll(firstPath), QByteArray("\xEF\xBB\xBF") + QStringLiteral("первая").toUtf8());
    QCOMPARE(ReadAll(secondPath), QByteArray("\xEF\xBB\xBF") + QStringLiteral("вторая").toUtf8());

    // A drive-letter path gets the leading "/" of a file:// address.
    const QString url = PageFileUrl(firstPath);
    QVERIFY2(QRegularExpression(QStringLiteral("^file:///[A-Za-z]:/")).match(url).hasMatch(),
             qPrintable(url));
    QCOMPARE(QUrl(url).toLocalFile(), firstPath);
}

void TWindowsPlatformTest::ShellOpensLinks() {
    const QString output = FDir.filePath(QStringLiteral("link.txt"));
    const TShellHandler handler(QStringLiteral("quorvale-test"), output);
    ShellOpen(QStringLiteral("quorvale-test:observations?taxon_id=13094"));
    QTRY_VERIFY_WITH_TIMEOUT(!ReadAll(output).isEmpty(), 20000);
    QVERIFY2(ReadAll(output).contains("quorvale-test:observations?taxon_id=13094"),
             ReadAll(output));
}

void TWindowsPlatformTest::ShellOpensPageFiles() {
    const QString output = FDir.filePath(QStringLiteral("page.txt"));
    const TShellHandler handler(QStringLiteral("QuorvaleTest.Page"), output,
                                QStringLiteral(".qvtestpage"));
    const QString page = FDir.filePath(QStringLiteral("Quorvale-AbCd1234.x1Z.qvtestpage"));
    QFile file(page);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
    file.close();

    // The page is opened by its file:// address, as the territory dialog does.
    ShellOpen(PageFileUrl(page));
    QTRY_VERIFY_WITH_TIMEOUT(!ReadAll(output).isEmpty(), 20000);
    QVERIFY2(ReadAll(output).contains("Quorvale-AbCd1234.x1Z.qvtestpage"), ReadAll(output));
}

void TWindowsPlatformTest::ShellRefusalIsAnError() {
    const QString missing = QDir::toNativeSeparators(FDir.filePath(QStringLiteral("missing.html")));
    try {
        ShellOpen(missing);
        QFAIL("no error");
    } catch (const TError& Error) {
        QCOMPARE(Error.Message(), QStringLiteral("Не удалось открыть %1").arg(missing));
    }
}

void TWindowsPlatformTest::DateFieldsShowTheirDates() {
    // The window's fonts are the system's: a family Windows lacks falls back to another one,
    // whose line box may be far taller than the field (a line edit then draws its text above
    // its top, and the field looks empty).
    TFiNatEnvironment environment;
    environment.SettingsPath = FDir.filePath(QStringLiteral("Quorvale.ini"));
    environment.ExclusionsPath = FDir.filePath(QStringLiteral("ignore.txt"));
    environment.ProgramFolderExclusionsPath.clear();
    environment.CacheFolder = FDir.filePath(QStringLiteral("cache"));
    TFiNat window(environment);
    for (const char* name : {"StartDatePicker", "ReferenceDatePicker"}) {
        auto* picker = window.findChild<QDateEdit*>(QLatin1StringView(name));
        QVERIFY(picker != nullptr);
        const QLineEdit* field = picker->findChild<QLineEdit*>();
        QVERIFY(field != nullptr);
        const QString text = field->text();
        QCOMPARE(text, picker->date().toString(QStringLiteral("dd.MM.yyyy")));
        QVERIFY2(field->fontMetrics().boundingRect(text).height() <= field->height(),
                 qPrintable(QFontInfo(field->font()).family()));
        // Ten characters leave well over a hundred dark pixels in the field.
        const QImage image = picker->grab().toImage();
        const QRect fieldArea(field->mapTo(picker, QPoint(0, 0)), field->size());
        QVERIFY2(DarkPixels(image, fieldArea) > 100, name);
    }
}

QTEST_MAIN(TWindowsPlatformTest)
#include "WindowsPlatformTest.moc"
