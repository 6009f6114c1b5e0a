#include "app/ui/views/Labels.h"

#include <QLabel>
#include <QStyle>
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

    // For one line of plain text QLabel measures it three times, once for its
    // size and twice for its minimum, which are the same for a line that
    // does not wrap; it is measured once here, as QLabel measures it.
    QSize sizeHint() const override { return isOneLine() ? lineSize() : QLabel::sizeHint(); }
    QSize minimumSizeHint() const override { return isOneLine() ? lineSize() : QLabel::minimumSizeHint(); }

protected:
    void changeEvent(QEvent *event) override {
        m_inputs = {}; // a style or the screen may change the metrics
        m_lineInputs = {};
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
    bool isOneLine() const {
        return !wordWrap() && textFormat() == Qt::PlainText && pixmap().isNull() && !buddy() &&
               !(textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard));
    }
    QSize lineSize() const {
        ensurePolished();
        const Inputs now = inputs();
        if (now == m_lineInputs)
            return m_lineSize;
        const QFontMetrics fm = fontMetrics();
        int extraWidth = 2 * margin(), extraHeight = extraWidth;
        int room = indent();
        if (room < 0 && frameWidth())
            room = fm.horizontalAdvance(QLatin1Char('x')) - 2 * margin();
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        if (room > 0) {
            if (align & (Qt::AlignLeft | Qt::AlignRight))
                extraWidth += room;
            if (align & (Qt::AlignTop | Qt::AlignBottom))
                extraHeight += room;
        }
        const QMargins m = contentsMargins();
        const int width = (minimumWidth() > 0 ? minimumWidth() : 2000) - extraWidth - m.left() - m.right();
        // QLabel's own flags: tabs expanded, no centring (its rounding would shift the size).
        const int flags = int(align & ~(Qt::AlignVCenter | Qt::AlignHCenter)) | Qt::TextExpandTabs;
        const QRect bounds = fm.boundingRect(0, 0, width, 2000, flags, text());
        m_lineInputs = now;
        const QSize contents(bounds.width() + extraWidth, bounds.height() + extraHeight);
        m_lineSize = (contents + QSize(m.left() + m.right(), m.top() + m.bottom())).expandedTo(minimumSize());
        return m_lineSize;
    }
    mutable Inputs m_inputs, m_lineInputs;
    mutable QSize m_lineSize;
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
