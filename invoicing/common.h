#pragma once
// Pieces the invoicing screens share: the print-preview picture button, the
// minutes and comment cells of their grids, and the comment box.

#include "shell/core/money.h"
#include "store/grid/gridmodel.h"

#include <QString>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QToolButton;
class QValidator;
class QWidget;

namespace shell::ui {
class Grid;
}

namespace invoicing {

// The picture button "PrintBtn" with its tooltip and accessible name.
QToolButton* printButton(QWidget* parent);
// The comment box "COMMENTS"; read-only ones are disabled, as the views show them.
QPlainTextEdit* commentsBox(QWidget* parent, bool editable);

// A grid column of the field's own display.
store::GridColumn column(const QString& field, const QString& title, int width = 0,
                         shell::CellKind kind = shell::CellKind::ReadOnly);
// Grid columns: minutes (held with two decimals) as hours and minutes, and
// the first line of an encoded comment, decoded, cut to `width`.
store::GridColumn minutesColumn(const QString& field, const QString& title);
store::GridColumn commentColumn(const QString& field, const QString& title, int width);

// Amounts of the picture 999,999.99: up to six whole digits, typed with or
// without the thousands comma, which stands only between groups of three
// digits; `negative` lets a leading minus through. amountOf reads such a text
// (empty is 0) and gives nothing for one the picture refuses ("1,5"), which a
// field holds only while it is being typed.
QValidator* amountValidator(QObject* parent, bool negative = false);
std::optional<shell::Money> amountOf(const QString& text);
// What a screen says of an amount that amountOf refuses.
QString amountRefusedText();

// The number of an invoice as the screens' messages show it.
QString shownNumber(const QString& held);

} // namespace invoicing
