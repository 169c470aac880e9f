#include "platform/appkit/AcceptanceAlert.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace platform {

bool runAcceptanceAlert(const AcceptanceAlertText &text)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    QMessageBox alert(QMessageBox::Warning, text.title, text.messageText);
    // Plain text, whatever the texts hold: they may come from a bundle. The
    // informative text's label guesses its format, so it gets the text
    // escaped inside a paragraph that keeps its line breaks.
    alert.setTextFormat(Qt::PlainText);
    alert.setInformativeText(QStringLiteral("<p style=\"white-space: pre-wrap\">") + text.informativeText.toHtmlEscaped()
        + QStringLiteral("</p>"));
    alert.setWindowModality(Qt::ApplicationModal);
    QPushButton *accept = alert.addButton(QObject::tr("Accept"), QMessageBox::AcceptRole);
    QPushButton *decline = alert.addButton(QObject::tr("Don't Accept"), QMessageBox::RejectRole);
    alert.setDefaultButton(accept);
    alert.setEscapeButton(decline);
    alert.exec();
    return alert.clickedButton() == accept;
}

} // namespace platform
