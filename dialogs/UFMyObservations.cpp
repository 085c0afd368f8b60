/*
 * Normalises an iNaturalist login as typed or pasted, and edits the exclusion choice of own
 * observations: a login, and whether to exclude them everywhere or only in the search area.
 * EditSelection fills the box and runs the dialog. Each text change enables ExcludeButton only for
 * non-blank text. A click normalises the text into FUserLogin before accepting, so a refused login
 * keeps the dialog open. The caller's values change only after acceptance.
 */
#include "UFMyObservations.h"

#include "ErrorBox.h"
#include "Errors.h"
#include "ui_UFMyObservations.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

QString NormalizeUserLogin(const QString& Text) {
    // Checked before trimming, so even a pasted trailing line break is refused; U+2028 and U+2029
    // are tested apart because they are not in the control category.
    for (const QChar c : Text) {
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            throw TError(QStringLiteral("В логине iNaturalist не может быть переводов строки и "
                                        "других управляющих символов. Введите логин заново."));
    }
    QString login = Text.trimmed();
    // A profile's address, as copied from the browser.
    static const QRegularExpression profile(
        QStringLiteral(
            R"(^(?:https?://)?(?:www\.)?inaturalist\.org/people/([^/?#]+)/?(?:[?#].*)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    // For example "inaturalist.org/people/Bird_Fan?tab=1" gives "Bird_Fan", which ends as
    // "bird_fan"; text that is not a profile address is kept as typed.
    if (const QRegularExpressionMatch match = profile.match(login); match.hasMatch())
        login = QUrl::fromPercentEncoding(match.captured(1).toUtf8());
    // Only one leading @ is dropped, after any decoding.
    if (login.startsWith(u'@'))
        login.remove(0, 1);
    if (login.isEmpty())
        throw TError(QStringLiteral("Введите логин iNaturalist."));
    if (login.contains(u',') ||
        std::any_of(login.cbegin(), login.cend(), [](QChar C) { return C.isSpace(); }))
        throw TError(QStringLiteral("Логин iNaturalist пишется без пробелов и запятых: введите "
                                    "один логин."));
    return login.toLower();
}

TMyObservationsForm::TMyObservationsForm(QWidget* Owner)
    : QDialog(Owner)
    , FUi(std::make_unique<Ui::TMyObservationsForm>()) {
    FUi->setupUi(this);
    // A fixed layout: the frame offers neither resizing nor maximising.
    setFixedSize(size());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    connect(FUi->ExcludeButton, &QPushButton::clicked, this,
            Guarded(this, &TMyObservationsForm::ExcludeButtonClick));
    connect(FUi->CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(FUi->UserLoginEdit, &QLineEdit::textChanged, this,
            Guarded(this, &TMyObservationsForm::UserLoginChanged));
}

TMyObservationsForm::~TMyObservationsForm() = default;

bool TMyObservationsForm::EditSelection(QString& UserLogin, bool& Everywhere) {
    FUi->UserLoginEdit->setText(UserLogin);
    FUi->UserLoginEdit->selectAll();
    // Everywhere is only written back: the choice always starts at the search area.
    FUi->SearchAreaRadio->setChecked(true);
    // The text may not have changed at all, so ExcludeButton is set here once as well.
    UserLoginChanged();

    if (exec() != QDialog::Accepted)
        return false;
    UserLogin = FUserLogin;
    Everywhere = FUi->EverywhereRadio->isChecked();
    return true;
}

void TMyObservationsForm::ExcludeButtonClick() {
    // A thrown TError skips accept(), so the dialog stays open with the text as typed.
    FUserLogin = NormalizeUserLogin(FUi->UserLoginEdit->text());
    accept();
}

void TMyObservationsForm::UserLoginChanged() {
    // A disabled default button also keeps Enter from confirming an empty login.
    FUi->ExcludeButton->setEnabled(!FUi->UserLoginEdit->text().trimmed().isEmpty());
}
