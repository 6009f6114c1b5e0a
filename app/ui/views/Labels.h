#pragma once

// Helpers for the plain labels of the screens. The setters change nothing when
// the label already shows the value, so a refresh on every notification stays
// cheap and does not re-lay out the screen.

#include <QString>

class QColor;
class QLabel;
class QWidget;

namespace zorvi {

// A label that never reads its text as markup (lesson texts talk about "<h1>").
QLabel *makeLabel(QWidget *parent, const QString &text = {});

// A tooltip shows text that looks like markup as markup; this one shows it as
// it stands (for names and texts that come from data).
QString plainToolTip(const QString &text);

void setLabelColor(QLabel *label, const QColor &color);
// The same colour whether or not the label's widget is enabled, and inside a
// button too (where it would follow ButtonText).
void setSteadyLabelColor(QLabel *label, const QColor &color);
void setLabelText(QLabel *label, const QString &text);

} // namespace zorvi
