// The error path of every entry point that Qt calls, under a plain QApplication: nothing but
// the guards stands between a throwing handler and Qt's event dispatch.
#include "ErrorBox.h"
#include "Errors.h"
#include "WindowTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <new>
#include <stdexcept>

using namespace WindowTestSupport;

namespace {

using TThrow = std::function<void()>;

/// A receiver whose handlers throw what they are told to.
class TThrowingReceiver : public QObject {
public:
    // Throws nothing until a test assigns another callable. Each handler records its effect before
    // calling it, so the effect is visible even when the call throws.
    TThrow Throw = [] {
    };
    // Counts calls to Click, including the ones that threw.
    int Calls = 0;
    QString Text;

    void Click() {
        ++Calls;
        Throw();
    }
    void TextChanged(const QString& Value) {
        Text = Value;
        Throw();
    }
};

} // namespace

class TErrorBoxTest : public QObject {
    Q_OBJECT
private slots:
    void GuardedSlotShowsError_data();
    void GuardedSlotShowsError();
    void GuardedSlotsTakeSignalArguments();
    void RunGuardedTellsFailure();
};

// Each row gives what the slot throws, the text the box must show and its details. Only
// TAdvisedError fills the details, with the failure's own message, while its advice becomes the
// text.
void TErrorBoxTest::GuardedSlotShowsError_data() {
    QTest::addColumn<TThrow>("thrown");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("details");
    QTest::newRow("TError") << TThrow([] { throw TError(QStringLiteral("Не удалось открыть x")); })
                            << QStringLiteral("Не удалось открыть x") << QString();
    QTest::newRow("standard error")
        << TThrow([] { throw std::runtime_error("Invalid JSON response from iNaturalist"); })
        << QStringLiteral("Invalid JSON response from iNaturalist") << QString();
    QTest::newRow("out of memory")
        << TThrow([] { throw std::bad_alloc(); }) << QStringLiteral("std::bad_alloc") << QString();
    // Advice first, the failure's own message under it.
    QTest::newRow("advised error") << TThrow([] {
        throw TAdvisedError(QStringLiteral("Сервис временно недоступен."),
                            QStringLiteral("iNaturalist HTTP 503 (Service Unavailable)"));
    }) << QStringLiteral("Сервис временно недоступен.")
                                   << QStringLiteral("iNaturalist HTTP 503 (Service Unavailable)");
}

void TErrorBoxTest::GuardedSlotShowsError() {
    QFETCH(TThrow, thrown);
    QFETCH(QString, message);
    QFETCH(QString, details);
    QPushButton button;
    TThrowingReceiver receiver;
    receiver.Throw = thrown;
    // Guarded wraps the member, so a throw inside the slot is shown in an error box instead of
    // reaching Qt's event dispatch.
    connect(&button, &QPushButton::clicked, &receiver,
            Guarded(&receiver, &TThrowingReceiver::Click));

    // The box's title, text and details are read from the value CloseMessageBoxDuring returns
    // after the click.
    const TMessageBoxSeen seen = CloseMessageBoxDuring([&button] { button.click(); });
    QCOMPARE(seen.Title, QStringLiteral("Ошибка"));
    QCOMPARE(seen.Text, message);
    QCOMPARE(seen.Details, details);
    // The connection stays: the next click is handled, and fails, the same way.
    QCOMPARE(CloseMessageBoxDuring([&button] { button.click(); }).Text, message);
    QCOMPARE(receiver.Calls, 2);
}

// Guarded accepts a member that takes the signal's argument, a lambda that takes it, and a lambda
// that takes none. All three are connected to one signal.
void TErrorBoxTest::GuardedSlotsTakeSignalArguments() {
    QLineEdit edit;
    TThrowingReceiver receiver;
    QString seenByLambda;
    int lambdaCalls = 0;
    connect(&edit, &QLineEdit::textChanged, &receiver,
            Guarded(&receiver, &TThrowingReceiver::TextChanged));
    connect(&edit, &QLineEdit::textChanged, &receiver,
            Guarded([&seenByLambda](const QString& Text) { seenByLambda = Text; }));
    connect(&edit, &QLineEdit::textChanged, &receiver, Guarded([&lambdaCalls] { ++lambdaCalls; }));

    // Nothing throws yet, so no box appears and the text that comes back is empty.
    QVERIFY(CloseMessageBoxDuring([&edit] { edit.setText(QStringLiteral("Лес")); }).Text.isEmpty());
    QCOMPARE(receiver.Text, QStringLiteral("Лес"));
    QCOMPARE(seenByLambda, QStringLiteral("Лес"));
    QCOMPARE(lambdaCalls, 1);

    // A failing slot does not keep the signal from the slots connected after it.
    receiver.Throw = [] {
        throw TError(QStringLiteral("Item not found"));
    };
    const TMessageBoxSeen seen =
        CloseMessageBoxDuring([&edit] { edit.setText(QStringLiteral("Парк")); });
    // Only the member threw, so its message is the one shown, and the two lambdas connected after
    // it still ran.
    QCOMPARE(seen.Text, QStringLiteral("Item not found"));
    QCOMPARE(seenByLambda, QStringLiteral("Парк"));
    QCOMPARE(lambdaCalls, 2);
}

void TErrorBoxTest::RunGuardedTellsFailure() {
    bool succeeded = false;
    // RunGuarded returns true when the callable finishes. When it throws, RunGuarded shows the box
    // and returns false. Arguments after the callable are passed to it, as 47 is below.
    QVERIFY(CloseMessageBoxDuring([&succeeded] { succeeded = RunGuarded([] {}); }).Text.isEmpty());
    QVERIFY(succeeded);

    const TMessageBoxSeen seen = CloseMessageBoxDuring([&succeeded] {
        succeeded = RunGuarded([](int Value) { throw TError(QString::number(Value)); }, 47);
    });
    QVERIFY(!succeeded);
    QCOMPARE(seen.Text, QStringLiteral("47"));
}

QTEST_MAIN(TErrorBoxTest)
#include "ErrorBoxTest.moc"
