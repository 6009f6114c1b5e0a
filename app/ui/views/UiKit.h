#pragma once

// The application's own controls: ZorviOption / ZorviSwitcher (a segmented
// choice), ZorviDock (the bottom navigation of the narrow shell),
// ZorviSettingToggle (a settings row with a switch) and ZorviDisclosure (a
// settings section that opens and closes).
//
// They show what they are given and report taps through callbacks; none but
// the disclosure keeps state (the owner passes the new value on its next
// refresh). Each takes the ThemeSource, paints from the theme (the painters
// are static so that they can be tried on a QImage), animates its changes,
// is operable by keyboard (Tab, Space/Enter, arrows between segments/items)
// and reports role, name and selected/checked/expanded state through Qt's
// accessibility interface.

#include "app/ui/Theme.h"
#include "app/ui/views/Hoverable.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <vector>

class QVariantAnimation;
class QPainter;
class QVBoxLayout;

namespace zorvi {

class ThemeSource;

// One choice of a switcher; options are told apart by their value.
template <typename T>
struct ZorviOption {
    T value;
    QString label;
    QString icon; // Material Icons ligature name
};

// A tappable item of a switcher or the dock. Its selection is set by its
// control; tapping reports but never selects by itself.
class ZorviSegment : public Hoverable<QAbstractButton> {
    Q_OBJECT
public:
    enum class Kind { Segment, DockItem };
    ZorviSegment(ThemeSource &themes, Kind kind, const QString &label, const QString &icon, QWidget *parent = nullptr);
    void setSelected(bool selected, bool animate = true);
    bool isSelected() const { return m_selected; }
    QString label() const { return text(); }
    QString iconName() const { return m_icon; }
    void setLabelAndIcon(const QString &label, const QString &icon);
    qreal selection() const { return m_selection; } // 0..1, animated
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    struct Look {
        QString label, icon;
        qreal selection = 0; // 0 not selected .. 1 selected
        bool focused = false, hovered = false, pressed = false;
    };
    static void paintSegment(QPainter &p, const QRectF &r, const Theme &t, const Look &look);
    static void paintDockItem(QPainter &p, const QRectF &r, const Theme &t, const Look &look);

protected:
    void paintEvent(QPaintEvent *) override;
    void nextCheckState() override {}

private:
    ThemeSource &m_themes;
    Kind m_kind;
    QString m_icon;
    bool m_selected = false;
    qreal m_selection = 0;
    QVariantAnimation *m_anim;
};

// The untyped part of ZorviSwitcher.
class ZorviSwitcherBase : public QWidget {
    Q_OBJECT
public:
    explicit ZorviSwitcherBase(ThemeSource &themes, QWidget *parent = nullptr);
    int count() const { return int(m_segments.size()); }
    ZorviSegment *segment(int index) const { return m_segments.value(index); }
    int selectedIndex() const { return m_selected; } // -1 when no option matches
    static void paintContainer(QPainter &p, const QRectF &r, const Theme &t);

signals:
    void segmentTapped(int index);

protected:
    // Rebuilds the segments only when the labels or icons differ.
    void setSegments(const QList<std::pair<QString, QString>> &labelsAndIcons);
    void setSelectedIndex(int index);
    void paintEvent(QPaintEvent *) override;

private:
    ThemeSource &m_themes;
    QList<ZorviSegment *> m_segments;
    class RovingFocus *m_roving;
    int m_selected = -1;
    bool m_built = false;
};

template <typename T>
class ZorviSwitcher : public ZorviSwitcherBase {
public:
    ZorviSwitcher(ThemeSource &themes, std::vector<ZorviOption<T>> options, T selected,
                  std::function<void(T)> onChanged, QWidget *parent = nullptr)
        : ZorviSwitcherBase(themes, parent), m_onChanged(std::move(onChanged)) {
        QObject::connect(this, &ZorviSwitcherBase::segmentTapped, this, [this](int i) {
            if (m_onChanged && i >= 0 && i < int(m_options.size()))
                m_onChanged(m_options[size_t(i)].value);
        });
        setOptions(std::move(options));
        setSelected(std::move(selected));
    }
    // The owner's refresh: new options and/or the selected value.
    void setOptions(std::vector<ZorviOption<T>> options) {
        m_options = std::move(options);
        QList<std::pair<QString, QString>> li;
        for (const auto &o : m_options)
            li.append({o.label, o.icon});
        setSegments(li);
        if (m_hasSelected)
            setSelected(m_selectedValue);
    }
    void setSelected(T value) {
        m_selectedValue = std::move(value);
        m_hasSelected = true;
        int index = -1;
        for (size_t i = 0; i < m_options.size(); ++i)
            if (m_options[i].value == m_selectedValue) {
                index = int(i);
                break;
            }
        setSelectedIndex(index);
    }
    void setOnChanged(std::function<void(T)> onChanged) { m_onChanged = std::move(onChanged); }
    const std::vector<ZorviOption<T>> &options() const { return m_options; }
    const T &selected() const { return m_selectedValue; }

private:
    std::vector<ZorviOption<T>> m_options;
    T m_selectedValue{};
    bool m_hasSelected = false;
    std::function<void(T)> m_onChanged;
};

// The bottom navigation bar of the narrow shell: equal items, icon in a
// rounded box above the label.
class ZorviDock : public QWidget {
    Q_OBJECT
public:
    ZorviDock(ThemeSource &themes, int selected, QStringList labels, QStringList icons,
              std::function<void(int)> onSelect, QWidget *parent = nullptr);
    void setSelected(int index);
    int selected() const { return m_selected; }
    int count() const { return int(m_items.size()); }
    ZorviSegment *item(int index) const { return m_items.value(index); }
    void setOnSelect(std::function<void(int)> onSelect) { m_onSelect = std::move(onSelect); }
    QSize sizeHint() const override;
    static void paintBar(QPainter &p, const QRectF &r, const Theme &t);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    ThemeSource &m_themes;
    QList<ZorviSegment *> m_items;
    class RovingFocus *m_roving;
    int m_selected;
    std::function<void(int)> m_onSelect;
};

// A settings row: accent icon, title over subtitle, and a switch at the right.
// The whole row is one toggle button for the keyboard and accessibility.
class ZorviSettingToggle : public Hoverable<QAbstractButton> {
    Q_OBJECT
public:
    ZorviSettingToggle(ThemeSource &themes, const QString &icon, const QString &title, const QString &subtitle,
                       bool value, std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    void setValue(bool value); // the owner's refresh
    bool value() const { return m_value; }
    QString title() const { return text(); }
    QString subtitle() const { return m_subtitle; }
    void setOnChanged(std::function<void(bool)> onChanged) { m_onChanged = std::move(onChanged); }
    qreal position() const { return m_position; } // knob 0 (left) .. 1 (right), animated
    QSize sizeHint() const override;

    struct Look {
        QString icon, title, subtitle;
        qreal position = 0; // 0 off .. 1 on
        bool focused = false, hovered = false;
    };
    static void paintRow(QPainter &p, const QRectF &r, const Theme &t, const Look &look);

protected:
    void paintEvent(QPaintEvent *) override;
    void nextCheckState() override {}

private:
    ThemeSource &m_themes;
    QString m_icon, m_subtitle;
    bool m_value;
    qreal m_position;
    QVariantAnimation *m_anim;
    std::function<void(bool)> m_onChanged;
};

// A settings section with a header that opens and closes the body below it.
// Starts closed; while closed, its children are hidden and take no focus.
class ZorviDisclosure : public QWidget {
    Q_OBJECT
public:
    ZorviDisclosure(ThemeSource &themes, const QString &icon, const QString &title, const QString &subtitle,
                    QList<QWidget *> children, QWidget *parent = nullptr);
    bool isOpen() const { return m_open; }
    void setOpen(bool open); // what tapping the header does
    QAbstractButton *header() const { return m_header; }
    QWidget *body() const { return m_body; }
    qreal openness() const { return m_openness; } // 0 closed .. 1 open, animated
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    struct HeaderLook {
        QString icon, title, subtitle;
        qreal turn = 0; // chevron: 0 down .. 1 up
        bool focused = false, hovered = false;
    };
    static void paintHeader(QPainter &p, const QRectF &r, const Theme &t, const HeaderLook &look);

signals:
    void toggled(bool open);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void layoutBody();
    friend class DisclosureHeader;
    ThemeSource &m_themes;
    QString m_icon, m_title, m_subtitle;
    QAbstractButton *m_header;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
    bool m_open = false;
    qreal m_openness = 0; // height and fade of the body
    qreal m_turn = 0;     // chevron
    QVariantAnimation *m_fade;
    QVariantAnimation *m_turnAnim;
    QPixmap m_snapshot; // the body as painted while it fades
};

} // namespace zorvi
