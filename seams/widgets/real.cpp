/*
 * Puts messages, file, folder and printer choices, and the end of the program in front of the user
 * through standard Qt dialogs and the C runtime. The dialogs take the active modal widget as
 * parent, so they open over the screen in use, or stand alone when there is none. Message boxes
 * and choosers block in a nested event loop until answered, while a notice returns at once and
 * cleans up after itself. No state is kept between calls, and a cancelled chooser comes back as an
 * empty value.
 */
#include "seams/widgets/real.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace seams {

namespace {
QMessageBox::Icon boxIcon(Icon i) {
    switch (i) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Exclamation:
        return QMessageBox::Warning;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Stop:
        return QMessageBox::Critical;
    case Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

Button BoxMessages::show(const Message& m) {
    QMessageBox box(boxIcon(m.icon), m.title, m.text, QMessageBox::NoButton,
                    QApplication::activeModalWidget());
    switch (m.buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Button::Ok;
    case QMessageBox::Cancel:
        return Button::Cancel;
    case QMessageBox::Yes:
        return Button::Yes;
    case QMessageBox::No:
        return Button::No;
    default:
        // Reached when the box closes without one of the four known buttons; a YesNo question then
        // counts as No, so `yes()` is true only on an explicit Yes.
        return m.buttons == Buttons::YesNo ? Button::No : Button::Cancel;
    }
}

void BoxMessages::notice(const QString& text, const QString& title, int ms) {
    // A notice neither stops the user nor takes the focus: shown without
    // activation beside the screen, and gone by itself within two seconds.
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::NoButton,
                                QApplication::activeModalWidget());
    box->setObjectName(QStringLiteral("Notice"));
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    box->setFocusPolicy(Qt::NoFocus);
    // The box is also the timer's context object: if its parent deletes it first, the callback is
    // dropped instead of touching a dead pointer. The clamp turns 5000 into 2000 and a negative
    // time into 0.
    QTimer::singleShot(std::clamp(ms, 0, 2000), box, [box] {
        box->hide();
        // With no modal widget open the box has no parent, so nothing else would free it.
        box->deleteLater();
    });
    box->show();
}

QString SystemChoosers::chooseFolder(const QString& title, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(QApplication::activeModalWidget(), title, startFolder);
}

QString SystemChoosers::chooseFile(const FileChoice& choice) {
    QFileDialog dialog(QApplication::activeModalWidget(), choice.title, choice.startFolder);
    if (choice.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // A name typed without an extension gets the first one: with {"BMP"}, "logo" becomes
        // "logo.bmp".
        if (!choice.extensions.isEmpty())
            dialog.setDefaultSuffix(choice.extensions.constFirst().toLower());
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    // Both cases are listed because name filters can be case-sensitive: {"BMP", "JPG"} gives
    // "BMP/JPG (*.bmp *.BMP *.jpg *.JPG)".
    if (!choice.extensions.isEmpty()) {
        QStringList patterns;
        for (const QString& e : choice.extensions)
            patterns << QStringLiteral("*.%1").arg(e.toLower())
                     << QStringLiteral("*.%1").arg(e.toUpper());
        dialog.setNameFilter(
            QStringLiteral("%1 (%2)").arg(choice.extensions.join(u'/'), patterns.join(u' ')));
    }
    if (!choice.fileLabel.isEmpty())
        dialog.setLabelText(QFileDialog::FileName, choice.fileLabel);
    if (!choice.acceptLabel.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, choice.acceptLabel);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> SystemChoosers::choosePrinter(const QString& current) {
    QPrinter printer;
    // An empty name or "DEFAULT" leaves the printer as constructed, on the system default.
    if (!current.isEmpty() && current != QLatin1String("DEFAULT"))
        printer.setPrinterName(current);
    QPrintDialog dialog(&printer, QApplication::activeModalWidget());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return printer.printerName();
}

QStringList SystemChoosers::printerNames() {
    return QPrinterInfo::availablePrinterNames();
}

// The preview's print dialog offers the printers itself.
void SystemChoosers::usePrinter(const QString&) {}

void ExitApp::endProgram(int exitCode) {
    if (beforeExit)
        beforeExit();
    // `_Exit` runs no destructors or exit handlers and need not flush stdio, so buffered output
    // has to be written here, after `beforeExit` has added its own.
    std::fflush(nullptr);
    // Locks held through open files are released by the system; SQLite's
    // journal takes care of any transaction that was under way.
    std::_Exit(exitCode);
}

} // namespace seams
