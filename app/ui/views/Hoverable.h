#pragma once

// The hover state of a painted control: set when the pointer enters, cleared
// when it leaves, with a repaint each time.
//
//   class MyButton : public Hoverable<QAbstractButton> { ... paint with isHovered() ... };

#include <QWidget>

namespace zorvi {

template <typename Base>
class Hoverable : public Base {
public:
    using Base::Base;
    bool isHovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent *e) override {
        m_hovered = true;
        this->update();
        Base::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override {
        m_hovered = false;
        this->update();
        Base::leaveEvent(e);
    }

private:
    bool m_hovered = false;
};

} // namespace zorvi
