/*
 * Supplies the widgets, grid columns and amount rules that the invoicing screens have in common.
 * The amount validator and amountOf are built from one pattern, so a field accepts while typing
 * only what can still become a readable amount, and amountOf then decides whether it has become
 * one. The column helpers fill in a plain column and replace only how its cells are shown. The
 * functions keep no state between calls, and the widgets belong to the parent passed in.
 */
#include "invoicing/common.h"

#include "calendar/dates/dates.h"
#include "report/sources/invoices.h"
#include "shell/core/money.h"
#include "store/domain/comments.h"

#include "ui/shell/grid.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QPlainTextEdit>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace invoicing {

namespace {

// Either up to six digits without a comma, or one to three digits, a comma and exactly three more.
// "1,234.5" fits, while "1234,567" does not. Every part is optional, so an empty text fits too.
const QString kAmountPattern =
    QStringLiteral("(?:[0-9]{0,6}|[0-9]{1,3},[0-9]{3})(?:\\.[0-9]{0,2})?");

} // namespace

QValidator* amountValidator(QObject* parent, bool negative) {
    return new QRegularExpressionValidator(
        QRegularExpression((negative ? QStringLiteral("-?") : QString()) + kAmountPattern),
        parent);
}

std::optional<shell::Money> amountOf(const QString& text) {
    // A minus is let through here whatever the field's validator allows, so a caller that needs a
    // positive amount must test the sign itself.
    static const QRegularExpression whole(QStringLiteral("\\A\\s*-?") + kAmountPattern +
                                          QStringLiteral("\\s*\\z"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    // Commas go only after the match, so "1,234.50" is parsed as "1234.50" and "1,5" cannot slip
    // through as 15.
    return shell::Money::parse(QString(text).remove(u','));
}

QString amountRefusedText() {
    return QStringLiteral("The Total Charge must be typed as 999,999.99: a comma only between "
                          "groups of three digits.");
}

QToolButton* printButton(QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("PrintBtn"));
    b->setIcon(QIcon::fromTheme(QStringLiteral("document-print-preview"),
                                parent->style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    b->setToolTip(QStringLiteral("Print Preview"));
    b->setAccessibleName(QStringLiteral("Print Preview"));
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QPlainTextEdit* commentsBox(QWidget* parent, bool editable) {
    auto* box = new QPlainTextEdit(parent);
    box->setObjectName(QStringLiteral("COMMENTS"));
    box->setTabChangesFocus(true);
    box->setEnabled(editable);
    return box;
}

store::GridColumn column(const QString& field, const QString& title, int width,
                         shell::CellKind kind) {
    return store::GridColumn{field, title, width, kind, QString(), {}};
}

store::GridColumn minutesColumn(const QString& field, const QString& title) {
    store::GridColumn c = column(field, title, 6);
    // The held value counts hundredths of a minute: 9000 becomes 90 minutes. A value that is not a
    // number converts to 0.
    c.show = [](const QVariant& v) {
        return calendar::min2time(shell::divRound(v.toLongLong(), 100)).trimmed();
    };
    return c;
}

store::GridColumn commentColumn(const QString& field, const QString& title, int width) {
    store::GridColumn c = column(field, title, width);
    // The width is captured by value because the column keeps this function after the call
    // returns. Decoding comes before the cut, so the width counts characters as shown.
    c.show = [width](const QVariant& v) {
        return report::sources::firstLine(store::uncodeText(v.toString()), width);
    };
    return c;
}

QString shownNumber(const QString& held) {
    return held.trimmed();
}

} // namespace invoicing
