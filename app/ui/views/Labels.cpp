#include "app/ui/views/Labels.h"

#include <QLabel>
#include <QTextDocument>

namespace zorvi {

QLabel *makeLabel(QWidget *parent, const QString &text) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QString plainToolTip(const QString &text) {
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

void setLabelColor(QLabel *label, const QColor &color) {
    QPalette p = label->palette();
    if (p.color(QPalette::WindowText) == color)
        return;
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

void setSteadyLabelColor(QLabel *label, const QColor &color) {
    QPalette p = label->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::WindowText, color);
    label->setPalette(p);
    label->setForegroundRole(QPalette::WindowText);
}

void setLabelText(QLabel *label, const QString &text) {
    if (label->text() != text)
        label->setText(text);
}

} // namespace zorvi
