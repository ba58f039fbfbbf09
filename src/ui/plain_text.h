#pragma once
// Backend, exchange and user text shown where Qt would read markup: tooltips, QToolTip::showText,
// item tooltips and messages. Qt takes such a text for rich text when Qt::mightBeRichText says so,
// so "<b>", "<a href>" or "<img src=file://...>" inside a reply would draw, link or read the disk
// (a picture of /dev/zero is read until memory runs out). Every such place goes through
// plainToolTip; labels are made with ui::label (Qt::PlainText).
//
// The guards are the second line, installed once at start (the application and every test
// executable): a label left in Qt::AutoText is shown as plain text, and a widget's or an item's
// tooltip that would load a resource (a picture, a style sheet, a background) is shown as plain
// text. Only a label set to Qt::RichText by its own code reads markup, and that code escapes what
// it did not write.
#include <QString>

class QWidget;

namespace ui {

// `text` shown exactly as it is (spaces and line breaks kept, long lines wrapped) in a place that
// reads rich text; empty for an empty text, so no tooltip shows.
QString plainToolTip(const QString &text);
// w->setToolTip(plainToolTip(text)).
void setPlainToolTip(QWidget *w, const QString &text);

// Rich text that would ask for a resource: a picture, a linked style sheet or a background.
bool loadsTextResources(const QString &text);

// Installs the guards on the application (idempotent; needs the QApplication).
void installTextGuards();
// How many tooltips the guards have shown as plain text in this process (tests).
int guardedToolTips();

} // namespace ui
