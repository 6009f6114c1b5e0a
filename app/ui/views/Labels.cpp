#include "app/ui/views/Labels.h"

#include <QLabel>
#include <QTextDocument>

#include <array>

namespace zorvi {

namespace {

// A wrapped QLabel lays its text out anew on every heightForWidth(), and one
// layout pass asks it several times (its height and its minimum height, at
// every level that was invalidated): on a screen of wrapped texts that is
// most of a relayout. The heights are kept for the last widths asked while
// nothing they depend on has changed. No Q_OBJECT: to styles, accessibility
// and qobject_cast it stays a QLabel.
class PlainLabel : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override {
        if (!wordWrap() || !pixmap().isNull())
            return QLabel::heightForWidth(width);
        const Inputs now = inputs();
        if (!(now == m_inputs)) {
            m_inputs = now;
            m_heights.fill({-1, 0});
        }
        for (const auto &[w, h] : m_heights)
            if (w == width)
                return h;
        const int height = QLabel::heightForWidth(width);
        m_heights[m_next] = {width, height};
        m_next = (m_next + 1) % m_heights.size();
        return height;
    }

protected:
    void changeEvent(QEvent *event) override {
        m_inputs = {}; // a style or the screen may change the metrics
        QLabel::changeEvent(event);
    }

private:
    // What the height of the wrapped text follows.
    struct Inputs {
        QString text;
        QFont font;
        Qt::Alignment alignment;
        Qt::TextFormat format = Qt::PlainText;
        int indent = 0, margin = 0, frameWidth = 0, dpi = 0;
        QMargins contents;
        QSize minimum, maximum;
        bool valid = false;
        bool operator==(const Inputs &) const = default;
    };
    Inputs inputs() const {
        return {text(), font(), alignment(), textFormat(), indent(), margin(), frameWidth(), logicalDpiY(),
                contentsMargins(), minimumSize(), maximumSize(), true};
    }
    mutable Inputs m_inputs;
    mutable std::array<std::pair<int, int>, 4> m_heights{};
    mutable std::size_t m_next = 0;
};

} // namespace

QLabel *makeLabel(QWidget *parent, const QString &text) {
    auto *l = new PlainLabel(text, parent);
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
